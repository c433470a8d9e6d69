// The bookkeeping of KVCBase: allocation, lazy passes, switching, error maxima, inactive rows, kept values.
#include "kernel/ConstraintEquations.h"

#include "ConstraintTestSupport.h"
#include "storage/MemStream.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velto::test {
namespace {

class ConstraintBase : public ::testing::Test {
 protected:
  ConstraintBase() {
    a.SetPosition(trans({0.5, -0.2, 1.0}, REPundo(0.3, 0.2, -0.4)));
    a.SetVelocity({0.1, 0.2, 0.3}, {1.0, -2.0, 0.5});
    b.SetPosition(trans({1.5, 0.4, 0.2}, REPundo(-0.6, 0.1, 0.9)));
    b.SetVelocity({-0.3, 0.0, 0.4}, {0.2, 0.7, -1.1});
    c.Node(0).local = trans(vector3(0.2, 0.1, -0.3), matrix::Identity());
    c.Node(1).local = trans(vector3(-0.4, 0.3, 0.1), matrix::Identity());
    c.jacobian = [](PairElement& e) { PointJacobian(e, 0, 0, 1); };
    c.pos = [](PairElement& e) { PointPosError(e, 0, 0, 1); };
    c.vel = [](PairElement& e) { PointVelError(e, 0, 0, 1); };
    c.acc = [](PairElement& e) { PointAccTerms(e, 0, 0, 1); };
    c.SetModel(&model);
  }

  void AllPasses() {
    EXPECT_TRUE(c.UpdatePositionErrors());
    EXPECT_TRUE(c.UpdateJacobian());
    EXPECT_TRUE(c.UpdateVelocityErrors());
    EXPECT_TRUE(c.UpdateAccTerms());
  }

  IAtom a{2.0, {0.5, 1.0, 4.0}};
  IAtom b{4.0, {1.0, 2.0, 0.25}};
  PairElement c{3, &a, &b};
  CountingModel model;
};

TEST_F(ConstraintBase, ANewElementIsEmpty) {
  PairElement fresh(0, &a, &b);
  fresh.Allocate(0, 0);
  EXPECT_EQ(fresh.NodeCount(), 0);
  EXPECT_EQ(fresh.RowCount(), 0);
  EXPECT_EQ(fresh.GetModel(), nullptr);
  EXPECT_EQ(fresh.stickVelocity, 1e-6);
  EXPECT_EQ(fresh.secondTolerance, 1e-5);
  // A fresh node: everything zero, rotation the zero matrix.
  ConstraintNode node;
  EXPECT_TRUE(node.local.rotation.IsNull());
  EXPECT_EQ(node.atom, nullptr);
  EXPECT_EQ(node.RowCount(), 0);
}

TEST_F(ConstraintBase, AllocateAgainDiscardsTheNodeData) {
  c.Node(0).appliedForce = strength({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
  AllPasses();
  c.Allocate(3, 2);
  EXPECT_EQ(c.NodeCount(), 3);
  EXPECT_EQ(c.RowCount(), 2);
  for (int i = 0; i < 3; ++i) {
    const ConstraintNode& n = c.Node(i);
    EXPECT_EQ(n.atom, nullptr);
    EXPECT_EQ(n.owner, &c);
    EXPECT_TRUE(n.local.rotation.IsNull());
    EXPECT_TRUE(n.local.origin.IsNull(0.0));
    EXPECT_TRUE(n.appliedForce.IsNull());
    EXPECT_EQ(n.RowCount(), 2);
    EXPECT_EQ(n.worldRow.size(), 2u);
    // The arrays only atoms other than rigid ones fill wait for the Jacobian pass.
    EXPECT_TRUE(n.generalisedRow.empty() && n.responseRow.empty() && n.generalisedModal.empty());
  }
  for (const RowValues* v : {&c.reactions, &c.rowDiagonal, &c.posErrors, &c.velErrors, &c.keptPosErrors,
                           &c.keptVelErrors, &c.ownAccTerms, &c.atomAccTerms, &c.subtractedAccTerms}) {
    EXPECT_EQ(v->n, 2);
    EXPECT_EQ(v->MaxAbs(), 0.0);
  }
  EXPECT_EQ(c.RowFlags(0), 0);
}

// The passes run once per state; ResetState starts a new one.
TEST_F(ConstraintBase, PassesAreLazy) {
  AllPasses();
  AllPasses();
  EXPECT_EQ(c.posCalls, 1);
  EXPECT_EQ(c.jacobianCalls, 1);
  EXPECT_EQ(c.velCalls, 1);
  EXPECT_EQ(c.accCalls, 1);
  EXPECT_TRUE(c.JacobianValid() && c.PositionErrorsValid() && c.VelocityErrorsValid() && c.AccTermsValid());
  c.ResetState();
  EXPECT_FALSE(c.JacobianValid() || c.PositionErrorsValid() || c.VelocityErrorsValid() || c.AccTermsValid());
  AllPasses();
  EXPECT_EQ(c.jacobianCalls, 2);
}

TEST_F(ConstraintBase, AFailingPassLeavesItsFlagClear) {
  c.jacobianAnswer = false;
  EXPECT_TRUE(c.UpdatePositionErrors());
  EXPECT_FALSE(c.UpdateJacobian());
  EXPECT_FALSE(c.JacobianValid());
  EXPECT_FALSE(c.UpdateJacobian());
  EXPECT_EQ(c.jacobianCalls, 2);
}

// Positions and velocities of the nodes follow their atoms; the reset clears forces and errors.
TEST_F(ConstraintBase, PassesRefreshTheNodesAndResetClears) {
  AllPasses();
  EXPECT_TRUE(IsEqual(c.Node(0).position, a.PointPosition(c.Node(0).local.origin), 1e-15));
  EXPECT_TRUE(IsEqual(c.Node(1).velocity, b.PointVelocity(c.Node(1).local.origin), 1e-15));
  EXPECT_TRUE(IsEqual(c.Node(1).arm, b.GetRotation() * c.Node(1).local.origin, 1e-15));
  c.UpdateAttachPoints();
  EXPECT_TRUE(IsEqual(c.Node(1).worldPoint, c.Node(1).position, 1e-15));
  c.Node(0).appliedForce = c.Node(0).switchForce = c.Node(0).reaction = strength({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0});
  c.iteratedValue = 3.0;
  c.ResetState();
  EXPECT_EQ(c.posErrors.MaxAbs(), 0.0);
  EXPECT_EQ(c.velErrors.MaxAbs(), 0.0);
  EXPECT_EQ(c.iteratedValue, 0.0);
  EXPECT_TRUE(c.Node(0).appliedForce.IsNull() && c.Node(0).switchForce.IsNull() && c.Node(0).reaction.IsNull());
}

TEST_F(ConstraintBase, SwitchingNotifiesTheModelOnlyOnAChange) {
  c.SwitchOn();  // already enabled
  c.EnableRow(1);  // already active
  EXPECT_EQ(model.resets, 0);
  EXPECT_EQ(c.clearKeptStateCalls, 0);

  AllPasses();
  c.StoreKept();
  c.keptIteratedValue = 2.0;
  EXPECT_GT(c.keptPosErrors.MaxAbs(), 0.0);
  c.SwitchOff();
  c.SwitchOff();
  EXPECT_EQ(model.resets, 1);
  EXPECT_FALSE(c.IsEnabled());
  EXPECT_EQ(c.keptPosErrors.MaxAbs(), 0.0);
  EXPECT_EQ(c.keptVelErrors.MaxAbs(), 0.0);
  EXPECT_EQ(c.keptIteratedValue, 0.0);
  EXPECT_EQ(c.clearKeptStateCalls, 1);
  EXPECT_FALSE(c.JacobianValid() || c.PositionErrorsValid());
  c.SwitchOn();
  EXPECT_TRUE(c.IsEnabled());
  EXPECT_EQ(model.resets, 2);

  AllPasses();
  c.DisableRow(1);
  c.DisableRow(1);
  EXPECT_EQ(model.resets, 3);
  EXPECT_FALSE(c.IsRowActive(1));
  EXPECT_FALSE(c.JacobianValid());
  c.EnableRow(1);
  EXPECT_EQ(model.resets, 4);
  EXPECT_TRUE(c.IsRowActive(1));

  // Outside a model nothing is told.
  c.SetModel(nullptr);
  c.SwitchOff();
  EXPECT_EQ(model.resets, 4);
}

TEST_F(ConstraintBase, ErrorMaximaByRowClass) {
  EXPECT_EQ(c.MaxPosErrorA(), 0.0);
  c.RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A;
  c.RowFlags(1) = ROW_ACTIVE | ROW_VELOCITY_LEVEL;
  c.RowFlags(2) = ROW_CLASS_B;
  c.posErrors.v[0] = -0.5;  c.velErrors.v[0] = 0.1;
  c.posErrors.v[1] = 7.0;   c.velErrors.v[1] = -3.0;
  c.posErrors.v[2] = -2.0;  c.velErrors.v[2] = 0.25;
  EXPECT_EQ(c.MaxPosErrorA(), 0.5);  // row 1 (velocity level, no class A) does not count here
  EXPECT_EQ(c.MaxVelErrorA(), 3.0);  // but its velocity error does
  EXPECT_EQ(c.MaxPosErrorB(), 2.0);
  EXPECT_EQ(c.MaxVelErrorB(), 0.25);
  PairElement none(0, &a, &b);
  EXPECT_EQ(none.MaxPosErrorA(), 0.0);
  EXPECT_EQ(none.MaxVelErrorB(), 0.0);
}

// An inactive row keeps its world, body and reference rows but gets no centripetal term. A rigid atom's
// generalised row is its reference row.
TEST_F(ConstraintBase, InactiveRowsGetNoAtomForms) {
  c.RowFlags(2) = ROW_CLASS_A;
  AllPasses();
  for (int k = 0; k < 2; ++k) {
    const ConstraintNode& n = c.Node(k);
    EXPECT_FALSE(n.worldRow[2].IsNull());
    EXPECT_FALSE(n.BodyRow(2).IsNull());
    EXPECT_FALSE(n.referenceRow[2].IsNull());
    EXPECT_FALSE(n.GeneralisedRow(0).IsNull());
    EXPECT_EQ(std::memcmp(&n.GeneralisedRow(0), &n.referenceRow[0], sizeof(strength)), 0);
    // Rigid atoms: the pass made no generalised, response or modal arrays.
    EXPECT_TRUE(n.generalisedRow.empty() && n.responseRow.empty() && n.responseModal.empty());
  }
  EXPECT_EQ(c.atomAccTerms.v[2], 0.0);
  EXPECT_NE(c.atomAccTerms.v[0], 0.0);
  // The response row of an active row is the reference row over the mass and principal inertias; a
  // rigid atom's is made when asked, with the atom's own arithmetic.
  const ConstraintNode& n = c.Node(1);
  EXPECT_TRUE(IsEqual(n.ResponseRow(0).force, 0.25 * n.referenceRow[0].force, 1e-15));
  EXPECT_TRUE(IsEqual(n.ResponseRow(0).moment, Hadamard({1.0, 0.5, 4.0}, n.referenceRow[0].moment), 1e-15));
  strength made, generalised;
  DVector modal, responseModal;
  n.atom->SolveAcceleration(n.referenceRow[0], generalised, modal, made, responseModal);
  const strength asked = n.ResponseRow(0);
  EXPECT_EQ(std::memcmp(&made, &asked, sizeof(strength)), 0);
}

// An element without rows: the passes only refresh its nodes.
TEST_F(ConstraintBase, NoRows) {
  PairElement e(0, &a, &b);
  e.Node(0).local = trans(vector3(1.0, 0.0, 0.0), matrix::Identity());
  EXPECT_TRUE(e.UpdatePositionErrors() && e.UpdateJacobian() && e.UpdateVelocityErrors() && e.UpdateAccTerms());
  EXPECT_TRUE(IsEqual(e.Node(0).position, a.PointPosition({1.0, 0.0, 0.0}), 1e-15));
  EXPECT_EQ(e.MaxVelErrorA(), 0.0);
}

// The count of row changes that lets a solver keep factors made of the rows: every Jacobian pass moves
// it, a watched pass only when an active row differs (which ends the watch), only the watcher ends its
// watch, and a switch moves it.
TEST_F(ConstraintBase, RowChangesAreCounted) {
  int solver = 0, other = 0;
  AllPasses();
  std::uint64_t v = c.RowsVersion();
  const auto again = [&] {
    c.ResetState();
    AllPasses();
    const bool moved = c.RowsVersion() != v;
    v = c.RowsVersion();
    return moved;
  };
  EXPECT_TRUE(again());  // unwatched: every pass counts
  c.WatchRows(&solver);
  c.EndRowsWatch(&other);
  EXPECT_FALSE(again());  // the same rows made again
  EXPECT_FALSE(again());
  b.SetPosition(trans({1.5, 0.4, 0.3}, REPundo(-0.6, 0.1, 0.9)));
  EXPECT_FALSE(again());  // a body moved without turning: the rows stay
  b.SetPosition(trans({1.5, 0.4, 0.3}, REPundo(-0.6, 0.1, 1.0)));
  EXPECT_TRUE(again());   // it turned: counted, and the watch is over
  EXPECT_TRUE(again());
  c.WatchRows(&solver);
  c.EndRowsWatch(&solver);
  EXPECT_TRUE(again());

  // Only the active rows count: an inactive row changes unseen.
  c.WatchRows(&solver);
  c.DisableRow(2);  // a switch counts
  EXPECT_NE(c.RowsVersion(), v);
  AllPasses();
  v = c.RowsVersion();
  c.WatchRows(&solver);
  c.jacobian = [](PairElement& e) {
    PointJacobian(e, 0, 0, 1);
    e.Node(1).referenceRow[2].force.x += 1.0;
  };
  EXPECT_FALSE(again());
  c.jacobian = [](PairElement& e) {
    PointJacobian(e, 0, 0, 1);
    e.Node(1).referenceRow[1].force.x += 1.0;
  };
  EXPECT_TRUE(again());
  // A failing pass counts.
  c.WatchRows(&solver);
  c.jacobianAnswer = false;
  c.ResetState();
  EXPECT_TRUE(c.UpdatePositionErrors());
  EXPECT_FALSE(c.UpdateJacobian());
  EXPECT_NE(c.RowsVersion(), v);
}

TEST_F(ConstraintBase, KeptValuesAndBaseOperations) {
  AllPasses();
  c.iteratedValue = 1.5;
  c.StoreKept();
  EXPECT_EQ(c.keptPosErrors.v[1], c.posErrors.v[1]);
  EXPECT_EQ(c.keptVelErrors.v[2], c.velErrors.v[2]);
  EXPECT_EQ(c.keptIteratedValue, 1.5);
  c.ClearKept();
  EXPECT_EQ(c.keptPosErrors.MaxAbs(), 0.0);
  EXPECT_EQ(c.keptIteratedValue, 0.0);
  EXPECT_EQ(c.clearKeptStateCalls, 1);

  double now = 1.0, before = 1.0;
  c.iteratedValue = 4.0;
  c.GetIterationChange(now, before);
  EXPECT_EQ(now, 0.0);
  EXPECT_EQ(before, 0.0);
  EXPECT_EQ(c.iteratedValue, 0.0);
  bool hasLower = true, hasUpper = true;
  double lower = 1.0, upper = 1.0;
  c.GetRowBounds(0, hasLower, lower, hasUpper, upper);
  EXPECT_FALSE(hasLower || hasUpper);
  EXPECT_EQ(lower + upper, 0.0);
  EXPECT_TRUE(c.Compute() && c.CalcSwitchForces() && c.CheckLimits() && c.CheckStep(0.1) && c.AdjustReactions());
  EXPECT_FALSE(c.HasFlaggedBlock() || c.TouchesBlock(nullptr) || c.TouchesOtherBlock(nullptr));
  trans T(vector3(1.0, 2.0, 3.0));
  EXPECT_TRUE(c.GetAttachTrans(T, 0).IsIdentity());
  EXPECT_EQ(c.GetAtom(1), b.GetCAtom2());
  c.Node(0).reaction = strength({1.0, 0.0, 0.0}, {});
  c.ClearReactions();
  EXPECT_TRUE(c.Node(0).reaction.IsNull());
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// Node records in journal frames, the total force screw at a node and node placement.
class NodeRecords : public ConstraintBase {
 protected:
  void Fill(PairElement& e, Random& rnd) {
    for (int k = 0; k < e.NodeCount(); ++k) {
      ConstraintNode& n = e.Node(k);
      n.local = trans(rnd.Vector(1.0), rnd.Rotation());
      n.worldPoint = rnd.Vector(3.0);
      n.appliedForce = strength(rnd.Vector(10.0), rnd.Vector(10.0));
      n.reaction = strength(rnd.Vector(10.0), rnd.Vector(10.0));
      n.switchForce = strength(rnd.Vector(10.0), rnd.Vector(10.0));
    }
    e.kvcFlags = 0x1A5;
  }
};

bool SameBits(const vector3& a, const vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool SameBits(const strength& a, const strength& b) { return SameBits(a.force, b.force) && SameBits(a.moment, b.moment); }

TEST_F(NodeRecords, RoundTripIsBitExact) {
  Random rnd(3u);
  Fill(c, rnd);
  MemStream stream;
  stream.Reserve(FilePos(4096));
  ASSERT_TRUE(c.WriteNodes(stream));
  EXPECT_EQ(stream.GetLength(), 4 + 2 * 264 + 4);
  // The layout journals hold: node count; per node its placement origin, rotation by rows, world point,
  // applied force and moment, reaction force and moment, switching force and moment; the flags word.
  const auto at = [&stream](std::int64_t offset) {
    double v = 0.0;
    std::memcpy(&v, stream.GetData() + offset, 8);
    return v;
  };
  const auto vectorAt = [&at](std::int64_t offset) { return vector3(at(offset), at(offset + 8), at(offset + 16)); };
  std::int32_t word = 0;
  std::memcpy(&word, stream.GetData(), 4);
  EXPECT_EQ(word, 2);
  for (int k = 0; k < 2; ++k) {
    const ConstraintNode& n = c.Node(k);
    const std::int64_t node = 4 + 264 * k;
    EXPECT_TRUE(SameBits(vectorAt(node), n.local.origin));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(vectorAt(node + 24 + 24 * i), n.local.rotation.GetRow(i)));
    EXPECT_TRUE(SameBits(vectorAt(node + 96), n.worldPoint));
    const strength* forces[3] = {&n.appliedForce, &n.reaction, &n.switchForce};
    for (int f = 0; f < 3; ++f)
      EXPECT_TRUE(SameBits(strength(vectorAt(node + 120 + 48 * f), vectorAt(node + 144 + 48 * f)), *forces[f]));
  }
  std::memcpy(&word, stream.GetData() + 4 + 2 * 264, 4);
  EXPECT_EQ(word, 0x1A5);

  PairElement copy(3, &a, &b);
  ASSERT_TRUE(stream.SetPos(FilePos(0)));
  ASSERT_TRUE(copy.ReadNodes(stream));
  EXPECT_EQ(stream.Remaining(), 0);
  for (int k = 0; k < 2; ++k) {
    const ConstraintNode& x = c.Node(k);
    const ConstraintNode& y = copy.Node(k);
    EXPECT_TRUE(SameBits(x.local.origin, y.local.origin));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(x.local.rotation.GetRow(i), y.local.rotation.GetRow(i)));
    EXPECT_TRUE(SameBits(x.worldPoint, y.worldPoint));
    EXPECT_TRUE(SameBits(x.appliedForce, y.appliedForce));
    EXPECT_TRUE(SameBits(x.reaction, y.reaction));
    EXPECT_TRUE(SameBits(x.switchForce, y.switchForce));
  }
  EXPECT_EQ(copy.kvcFlags, 0x1A5);

  // A short stream fails; a stream with more records than the element has is refused.
  MemStream shortStream;
  shortStream.Reserve(FilePos(64));
  shortStream.Write(stream.GetData(), 1, 100);
  ASSERT_TRUE(shortStream.SetPos(FilePos(0)));
  EXPECT_FALSE(copy.ReadNodes(shortStream));
  PairElement single(1, &a, &b);
  single.Allocate(1, 3);
  ASSERT_TRUE(stream.SetPos(FilePos(0)));
  EXPECT_FALSE(single.ReadNodes(stream));
}

TEST_F(NodeRecords, WritingInsideAModelRefreshesTheWorldPoints) {
  c.Node(1).worldPoint = {9.0, 9.0, 9.0};
  MemStream stream;
  stream.Reserve(FilePos(1024));
  ASSERT_TRUE(c.WriteNodes(stream));
  EXPECT_TRUE(IsEqual(c.Node(1).worldPoint, b.PointPosition(c.Node(1).local.origin), 1e-15));
}

TEST_F(NodeRecords, ForceScrewAtANode) {
  // Zero screws give zero whatever the point.
  EXPECT_TRUE(c.nodeForceSKP(1).IsNull());
  // The applied and switch screws (about the atom's reference point) taken about the node point, and the
  // reaction (about the node point already) added.
  c.Node(1).appliedForce = strength({1.0, 0.0, 0.0}, {0.0, 0.0, 1.0});
  c.Node(1).reaction = strength({0.0, 2.0, 0.0}, {0.0, 0.5, 0.0});
  c.Node(1).switchForce = strength({0.0, 0.0, 3.0}, {1.0, 0.0, 0.0});
  const strength s = c.nodeForceSKP(1);
  const vector3 arm = b.GetRotation() * c.Node(1).local.origin;
  EXPECT_TRUE(IsEqual(c.Node(1).arm, arm, 1e-15));
  EXPECT_TRUE(IsEqual(s.force, {1.0, 2.0, 3.0}, 1e-15));
  EXPECT_TRUE(IsEqual(s.moment, vector3(1.0, 0.5, 1.0) - VvV(arm, {1.0, 0.0, 3.0}), 1e-15));
}

TEST_F(NodeRecords, ForceScrewOfAnUnknownNodeIsAProgramError) {
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  velto::SetErrorLineSink([](const kvstring&) {});
  for (int index : {-1, 2, 100}) {
    std::string text;
    try {
      c.nodeForceSKP(index);
    } catch (const VeltoProgException& e) {
      text = e.Text().ToUtf8();
    }
    EXPECT_EQ(text, "constraint::nodeForceSKP(): некорректный индекс звена") << index;
  }
  velto::SetErrorBoxHandler({});
  velto::SetErrorLineSink({});
}

TEST_F(NodeRecords, PlacementInTheAtomFrame) {
  const trans world(vector3(0.3, 0.2, -1.0), REPundo(0.1, 0.7, -0.2));
  c.SetNodeTrans(0, world);
  const trans back = AxA(a.GetTrans(), c.Node(0).local);
  EXPECT_TRUE(IsEqual(back.origin, world.origin, 1e-14));
  EXPECT_TRUE((back.rotation - world.rotation).IsNull(1e-14));
  c.ClearNodeAtoms();
  EXPECT_EQ(c.Node(0).atom, nullptr);
  EXPECT_EQ(c.Node(1).atom, nullptr);
}

}  // namespace
}  // namespace velto::test

// The body's bookkeeping: mass summation and its failures, attachments, the journal record, automatic
// colours, motion access with and without atoms, and the research state of solids.
#include "storage/MemStream.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "elements/bodies/BodyMakers.h"
#include "tests/bodies/BodyTestSupport.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velto::test {
namespace {

// The rotation exp(ω̃ t).
matrix Rotation(const vector3& w, double t) {
  const double angle = EuclidNorm(w) * t;
  if (angle == 0.0) return matrix::Identity();
  const vector3 k = w * (1.0 / EuclidNorm(w));
  const matrix K = matrix::FromRows(0, -k.z, k.y, k.z, 0, -k.x, -k.y, k.x, 0);
  return matrix::Identity() + std::sin(angle) * K + (1 - std::cos(angle)) * (K * K);
}

TEST_F(BodyTest, MassSummationAndItsFailures) {
  ASSERT_EQ(Read("body b=body(  );\npoint c=point( 1 [m], 0 [m], 0 [m] );\npoint p=point( 2 [m], 0 [m], 0 [m] );\n"
                 "MIC m=massPoint( c, 2 [kg] );\nbody b < ( c, m );\n"),
            0);
  bodyClassic* b = B("b");
  ASSERT_TRUE(b->UpdateMass(false));
  EXPECT_DOUBLE_EQ(b->GetMIC(false).mass, 2.0);

  // Without a mass change, UpdateMass(true) answers at once: a changed mass is not summed.
  SetNumber(Find("m"), 1, 5.0);
  EXPECT_FALSE(b->HasVariableMass());
  EXPECT_TRUE(b->UpdateMass(true));
  EXPECT_DOUBLE_EQ(b->GetMIC(false).mass, 2.0);
  ASSERT_TRUE(Find("m")->Verify());
  EXPECT_TRUE(b->UpdateMass(false));
  EXPECT_DOUBLE_EQ(b->GetMIC(false).mass, 5.0);

  // A constant record of -6 kg makes the total negative: (900, 0) naming the body.
  auto* negative = new MICconst();
  negative->SetRecord(MIC(-6.0, vector3(), smatrix()));
  prj->Insert(negative);
  root->SetChild(negative, false);
  b->RegisterWorker(negative);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(b->UpdateMass(false));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{900, 0, {"b"}}}));
  negative->SetRecord(MIC());

  // A vector from the mass centre to p cannot be re-evaluated once the mass centre reaches p:
  // (5500, 18) naming the body.
  ASSERT_EQ(Read("vector v=vectorPP( b.bodyMC, p );\n"), 0);
  SetNumber(Find("c"), 0, 2.0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(b->UpdateMass(false));
  const std::vector<DeskEntry> desk = DeskMessages();
  ASSERT_FALSE(desk.empty());
  EXPECT_EQ(desk.back(), (DeskEntry{5500, 18, {"b"}}));
}

TEST_F(BodyTest, AttachmentsAreFiledByKindAndDroppedByReset) {
  ASSERT_EQ(Read("body b=body(  );\n"), 0);
  bodyClassic* b = B("b");
  mvkPassport joint(113, 1, 0, -1, nullptr, false), force(114, 1, 0, -1, nullptr, false),
      motion(117, 1, 0, -1, nullptr, false), other(115, 1, 0, -1, nullptr, false);
  auto record = [](mvkPassport* e, int i) { return std::make_unique<BodyAttachment>(BodyAttachment{e, i}); };
  EXPECT_TRUE(b->AttachElement(record(&joint, 0)));
  EXPECT_TRUE(b->AttachElement(record(&force, 1)));
  EXPECT_TRUE(b->AttachElement(record(&force, 0)));
  EXPECT_TRUE(b->AttachElement(record(&motion, 0)));
  EXPECT_FALSE(b->AttachElement(record(&other, 0)));
  EXPECT_EQ(b->GetJoints().size(), 1u);
  ASSERT_EQ(b->GetForces().size(), 2u);
  EXPECT_EQ(b->GetForces()[0]->pointIndex, 1);
  EXPECT_EQ(b->GetMotions().size(), 1u);
  b->Reset();
  EXPECT_TRUE(b->GetJoints().empty() && b->GetForces().empty() && b->GetMotions().empty());
}

TEST_F(BodyTest, JournalRecordRoundTripsBitExactly) {
  ASSERT_EQ(Read("body b=body(  );\nbody c=body(  );\n"), 0);
  bodyClassic* b = B("b");
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-3, 3);
  auto fill = [&](vector3& v, matrix& m) {
    v = {u(random), u(random), u(random)};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(i, j) = u(random);
  };
  trans& t = *b->GetTrans();
  detrans& v = *b->GetVelocity();
  detrans& a = *b->GetAcceleration();
  trans& o = *b->GetAtomTrans();
  fill(t.origin, t.rotation);
  fill(v.origin, v.rotation);
  fill(a.origin, a.rotation);
  fill(o.origin, o.rotation);

  MemStream stream;
  ASSERT_TRUE(b->Write(stream));
  EXPECT_EQ(stream.GetPos().Get(), 48 * 8);
  // The journal's layout: position, velocity, acceleration, atom offset; each its origin, then its
  // rotation row by row.
  std::vector<double> expected;
  for (const auto& [origin, rotation] : {std::pair(t.origin, t.rotation), std::pair(v.origin, v.rotation),
                                         std::pair(a.origin, a.rotation), std::pair(o.origin, o.rotation)}) {
    expected.insert(expected.end(), {origin.x, origin.y, origin.z});
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) expected.push_back(rotation(i, j));
  }
  EXPECT_EQ(std::memcmp(stream.GetData(), expected.data(), 48 * 8), 0);
  ASSERT_TRUE(stream.SetPos(FilePos(0)));
  bodyClassic* c = B("c");
  ASSERT_TRUE(c->Read(stream));
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof(double)) == 0; };
  auto sameTrans = [&](const vector3& o1, const matrix& r1, const vector3& o2, const matrix& r2) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same(o1[i], o2[i]));
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(same(r1(i, j), r2(i, j)));
    }
  };
  sameTrans(t.origin, t.rotation, c->GetTrans()->origin, c->GetTrans()->rotation);
  sameTrans(v.origin, v.rotation, c->GetVelocity()->origin, c->GetVelocity()->rotation);
  sameTrans(a.origin, a.rotation, c->GetAcceleration()->origin, c->GetAcceleration()->rotation);
  sameTrans(o.origin, o.rotation, c->GetAtomTrans()->origin, c->GetAtomTrans()->rotation);

  // A stream cut short stops the read.
  MemStream cut;
  ASSERT_TRUE(b->Write(cut));
  MemStream shorter;
  shorter.Write(cut.GetData(), 1, 47 * 8);
  ASSERT_TRUE(shorter.SetPos(FilePos(0)));
  EXPECT_FALSE(c->Read(shorter));
}

TEST_F(BodyTest, AutomaticColoursFollowCreationOrder) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "body b" + std::to_string(i) + "=body(  );\n";
  ASSERT_EQ(Read(text), 0);
  const int expected[] = {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 2, 12};
  for (int i = 0; i < 12; ++i) {
    bodyClassic* b = B(("b" + std::to_string(i)).c_str());
    EXPECT_EQ(b->GetColor(), CustomColor().GetColor(expected[i])) << i;
    EXPECT_EQ(b->GetColorIndex(), expected[i]);
    // Chosen once.
    EXPECT_EQ(b->GetColor(), CustomColor().GetColor(expected[i]));
  }

  // An index whose colour is the highlight colour is skipped: the body takes the counter instead.
  NewProject();
  const std::uint32_t saved = GetObjectColors().Highlight();
  GetObjectColors().SetHighlight(CustomColor().GetColor(11));
  ASSERT_EQ(Read("body a=body(  );\nbody b=body(  );\nbody c=body(  );\n"), 0);
  for (const char* name : {"a", "b", "c"}) B(name)->GetColor();
  EXPECT_EQ(B("a")->GetColorIndex(), 1);
  EXPECT_EQ(B("b")->GetColorIndex(), 21);
  EXPECT_EQ(B("c")->GetColorIndex(), 31);
  GetObjectColors().SetHighlight(saved);

  EXPECT_EQ(ProgError([] { CustomColor().GetColor(100); }), "CustomColor::некорректное значение индекса цвета");
}

TEST_F(BodyTest, MotionComesFromTheAtomsThroughTheAtomOffset) {
  ASSERT_EQ(Read("body a=body(  );\nbody b=body(  );\nbody c=body(  );\n"), 0);
  bodyClassic* a = B("a");
  bodyClassic* b = B("b");
  // No model: the stored frame, zero rates.
  EXPECT_TRUE(b->GetTrans()->IsIdentity());
  EXPECT_TRUE(b->GetVelocity()->origin.IsNull() && b->GetVelocity()->rotation.IsNull());
  EXPECT_TRUE(b->GetAcceleration()->origin.IsNull());
  EXPECT_EQ(b->GetAtom(), nullptr);

  const vector3 xA(0.3, -0.2, 1.0), vA(0.5, 0.1, -0.4), wA(0.2, -0.7, 0.4);
  const vector3 xB(1.0, 2.0, -0.5), vB(-0.3, 0.8, 0.2), wB(1.1, 0.3, -0.6);
  const matrix RA = Rotation({0.3, 0.4, 0.1}, 1.0), RB = Rotation({-0.5, 0.2, 0.7}, 1.0);
  IAtom atomA(2.0, {1, 2, 3}), atomB(3.0, {1, 1, 1});
  atomA.SetPosition(trans(xA, RA));
  atomA.SetVelocity(vA, VxM(wA, RA));
  atomB.SetPosition(trans(xB, RB));
  atomB.SetVelocity(vB, VxM(wB, RB));

  // The body frame is the atom frame composed with the offset the model builder sets.
  const trans bodyFrameB(vector3(0.1, 0.2, 0.3), Rotation({0, 0, 1}, 0.5));
  b->SetModelLink(&atomB);
  b->SetAtomFrame(false, trans(xB, RB));
  EXPECT_EQ(b->GetAtom(), &atomB);
  // Fixed from the definition: the body stands where its definition places it (the identity here).
  EXPECT_TRUE(b->GetTrans()->IsIdentity(1e-15));
  *b->GetAtomTrans() = iAxA(trans(xB, RB), bodyFrameB);
  ExpectVec(b->GetTrans()->origin, bodyFrameB.origin, 1e-14);
  ExpectMat(b->GetTrans()->rotation, bodyFrameB.rotation, 1e-14);
  a->SetModelLink(&atomA);
  a->SetAtomFrame(false, trans(xA, RA));

  // The relative velocity of a point of b seen from a's frame, against a central difference of the
  // point's position in a's frame.
  const vector3 p(0.4, -0.3, 0.2);
  vector3 got;
  GetRelativePointVelocity(a, b, p, got);
  const vector3 inAtom = TransPoint(*b->GetAtomTrans(), p);
  auto relative = [&](double t) {
    const matrix rA = Rotation(wA, t) * RA, rB = Rotation(wB, t) * RB;
    const vector3 world = xB + vB * t + rB * inAtom;
    return VxM(world - (xA + vA * t), rA);
  };
  const double h = 1e-5;
  const vector3 want = RA * ((relative(h) - relative(-h)) * (0.5 / h));
  ExpectVec(got, want, 1e-9);

  vector3 w;
  GetRelativeAngularVelocity(a, b, w);
  ExpectVec(w, wB - wA, 1e-13);
  GetRelativeAngularVelocity(nullptr, b, w);
  ExpectVec(w, wB, 1e-13);

  // Bodies written together (a journal frame's section) give each one's own record, linked or not; a
  // linked body takes its motion from its atom, which moved since the body was last asked.
  const double before = b->GetTrans()->origin.x;
  atomB.SetPosition(trans(xB + vector3(0.5, 0.0, 0.0), RB));
  body* section[] = {a, B("c"), b};
  MemStream together;
  MemStream apart;
  ASSERT_TRUE(body::WriteAll(section, 3, together));
  for (body* x : section) ASSERT_TRUE(x->Write(apart));
  ASSERT_EQ(together.GetLength(), 3 * 48 * 8);
  ASSERT_EQ(apart.GetLength(), together.GetLength());
  EXPECT_EQ(std::memcmp(together.GetData(), apart.GetData(), 3 * 48 * 8), 0);
  double recorded = 0.0;
  std::memcpy(&recorded, together.GetData() + 2 * 48 * 8, sizeof recorded);
  EXPECT_EQ(recorded, b->GetTrans()->origin.x);
  EXPECT_NE(recorded, before);
  atomB.SetPosition(trans(xB, RB));

  // Fixed from the current frame: the atom frame composed with the offset gives it back.
  const trans current = *b->GetTrans();
  b->SetModelLink(nullptr);
  const trans newAtom(vector3(5, 0, 0), Rotation({1, 0, 0}, 0.3));
  b->SetAtomFrame(true, newAtom);
  const trans back = AxA(newAtom, *b->GetAtomTrans());
  ExpectVec(back.origin, current.origin, 1e-14);
  ExpectMat(back.rotation, current.rotation, 1e-14);
  a->SetModelLink(nullptr);
}

// The copies a body takes from its atom are the atom's frame, rate and second derivative through the
// offset as the kvcore forms make them, bit for bit: taken one by one, all together at an accepted step,
// and read in place by a sweep over the working frames. Atom states of every kind of motion, the
// accelerations of the last ones not zero.
TEST_F(BodyTest, TakenMotionIsTheAtomsThroughTheOffsetBitForBit) {
  ASSERT_EQ(Read("body b=body(  );\n"), 0);
  bodyClassic* b = B("b");
  // The copies as they stand, as after an accepted step: reading them refreshes nothing.
  project* p = GetCurrentProject();
  ASSERT_NE(p, nullptr);
  const int runState = p->GetRunState();
  p->SetRunState(4);
  IAtom atom(2.0, {1, 2, 3});
  b->SetModelLink(&atom);
  const trans offset(vector3(0.1, -0.2, 0.3), Rotation({0.2, 0.5, -0.1}, 0.7));
  *b->GetAtomTrans() = offset;
  const struct {
    vector3 x, v, w, a, e, axis;
  } kStates[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
      {{1.0, 2.0, -0.5}, {-0.3, 0.8, 0.2}, {1.1, 0.3, -0.6}, {0, 0, 0}, {0, 0, 0}, {-0.5, 0.2, 0.7}},
      {{0.3, -0.2, 1.0}, {0.5, 0.1, -0.4}, {0.2, -0.7, 0.4}, {3.0, -1.5, 0.25}, {-0.9, 2.2, 1.3}, {0.3, 0.4, 0.1}},
      {{-7.5, 0.01, 3.3}, {1e-3, -4.0, 9.5}, {-3.0, 5.5, 0.125}, {-20.0, 0.5, 7.0}, {11.0, -0.3, -6.5}, {1, -1, 1}},
  };
  const auto same = [](const matrix& got, const matrix& want, const char* what, int state) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(got.a[i][j], want.a[i][j]) << what << " " << state << " " << i << j;
  };
  const auto sameVec = [](const vector3& got, const vector3& want, const char* what, int state) {
    EXPECT_EQ(got.x, want.x) << what << " " << state;
    EXPECT_EQ(got.y, want.y) << what << " " << state;
    EXPECT_EQ(got.z, want.z) << what << " " << state;
  };
  for (int k = 0; k < static_cast<int>(std::size(kStates)); ++k) {
    const auto& s = kStates[k];
    const matrix R = Rotation(s.axis, 0.9 + k);
    atom.SetPosition(trans(s.x, R));
    atom.SetVelocity(s.v, VxM(s.w, R));
    atom.SetAcceleration(s.a, s.e);
    const trans position = AxA(atom.GetTrans(), offset);
    const detrans velocity = AxA(atom.GetFrameVelocity(), offset);
    const detrans acceleration = AxA(atom.GetFrameAcceleration(), offset);
    for (int together = 0; together < 2; ++together) {
      // Another state's motion in the copies first: each take must write every element.
      *b->GetTrans() = trans();
      *b->GetVelocity() = detrans();
      *b->GetAcceleration() = detrans();
      if (together) {
        b->TakeModelMotion(true);
      } else {
        b->TakeModelPosition();
        b->TakeModelVelocity();
        b->TakeModelAcceleration();
      }
      const trans* working = b->WorkingFrame(BodyFrameSource::kWorkingCopy);
      ASSERT_EQ(working, b->GetTrans());
      same(working->rotation, position.rotation, "position", k);
      sameVec(working->origin, position.origin, "position", k);
      same(b->GetVelocity()->rotation, velocity.rotation, "velocity", k);
      sameVec(b->GetVelocity()->origin, velocity.origin, "velocity", k);
      same(b->GetAcceleration()->rotation, acceleration.rotation, "acceleration", k);
      sameVec(b->GetAcceleration()->origin, acceleration.origin, "acceleration", k);
      const trans now = b->FrameNow(BodyFrameSource::kAtom);
      same(now.rotation, position.rotation, "frame now", k);
      sameVec(now.origin, position.origin, "frame now", k);
    }
  }
  EXPECT_EQ(b->WorkingFrame(BodyFrameSource::kAtom), nullptr);
  EXPECT_EQ(b->WorkingFrame(BodyFrameSource::kDisplayCopy), nullptr);
  b->SetModelLink(nullptr);
  EXPECT_EQ(b->WorkingFrame(BodyFrameSource::kWorkingCopy), nullptr);
  p->SetRunState(runState);
}

// An accepted step takes the motion of all its bodies in one sweep (and an evaluation their positions),
// which over many bodies asks the memory a few bodies ahead: each body gets its own atom's motion
// through its own offset, bit for bit, with its position taken or kept, and the bodies past the end of
// the sweep keep theirs; over a few bodies and over many.
TEST_F(BodyTest, SweptTakesGiveEachBodyItsOwnAtomsMotion) {
  const auto takeMotions = velto::kernel::GetModelBuilders().takeMotions;
  const auto takePositions = velto::kernel::GetModelBuilders().takePositions;
  ASSERT_NE(takeMotions, nullptr);
  ASSERT_NE(takePositions, nullptr);
  constexpr int kBodies = 150;
  std::string text;
  for (int i = 0; i < kBodies; ++i) text += "body b" + std::to_string(i) + "=body(  );\n";
  ASSERT_EQ(Read(text.c_str()), 0);
  project* p = GetCurrentProject();
  ASSERT_NE(p, nullptr);
  const int runState = p->GetRunState();
  p->SetRunState(4);
  std::vector<std::unique_ptr<IAtom>> atoms;
  std::vector<bodyClassic*> bodies;
  std::vector<mvkPassport*> objects;
  for (int i = 0; i < kBodies; ++i) {
    bodyClassic* b = B(("b" + std::to_string(i)).c_str());
    ASSERT_NE(b, nullptr);
    auto atom = std::make_unique<IAtom>(1.0 + i, vector3(1, 2, 3));
    const double s = 0.01 * i;
    const matrix R = Rotation({0.3, -0.1 + s, 0.2}, 0.5 + s);
    atom->SetPosition(trans(vector3(s, -0.2, 3 * s), R));
    atom->SetVelocity(vector3(0.5, -s, 0.1), VxM(vector3(0.2 - s, 0.7, -0.4), R));
    atom->SetAcceleration(vector3(s, 2.0, -1.5), vector3(-0.9, 2 * s, 1.3));
    b->SetModelLink(atom.get());
    *b->GetAtomTrans() = trans(vector3(0.1, s, -0.2), Rotation({1.0, s, 2.0}, 0.3));
    atoms.push_back(std::move(atom));
    bodies.push_back(b);
    objects.push_back(b);
  }
  const auto same = [](const auto& got, const auto& want) { return std::memcmp(&got, &want, sizeof got) == 0; };
  // What a body holds before a sweep: marks of its own that a take must overwrite.
  const auto marked = [](int i) { return trans(vector3(i, -1.0, 2.0), Rotation({0, 1, 0}, 0.1 * i)); };
  const auto markedRate = [](int i) { return detrans(vector3(-1.0, i, 0.5), Rotation({1, 0, 0}, 0.2 * i)); };
  for (const int n : {5, kBodies - 7}) {
    for (const int sweep : {0, 1, 2}) {  // the accepted step's with and without positions, the evaluation's
      for (int i = 0; i < kBodies; ++i) {
        *bodies[i]->GetTrans() = marked(i);
        *bodies[i]->GetVelocity() = markedRate(i);
        *bodies[i]->GetAcceleration() = markedRate(-i);
      }
      if (sweep == 2) takePositions(objects.data(), n);
      else takeMotions(objects.data(), n, sweep == 0);
      for (int i = 0; i < kBodies; ++i) {
        const IAtom& atom = *atoms[i];
        const trans& offset = *bodies[i]->GetAtomTrans();
        const bool swept = i < n;
        const trans position = swept && sweep != 1 ? AxA(atom.GetTrans(), offset) : marked(i);
        const detrans velocity = swept && sweep != 2 ? AxA(atom.GetFrameVelocity(), offset) : markedRate(i);
        const detrans acceleration = swept && sweep != 2 ? AxA(atom.GetFrameAcceleration(), offset) : markedRate(-i);
        EXPECT_TRUE(same(*bodies[i]->GetTrans(), position)) << n << " bodies, sweep " << sweep << ", body " << i;
        EXPECT_TRUE(same(*bodies[i]->GetVelocity(), velocity)) << n << " bodies, sweep " << sweep << ", body " << i;
        EXPECT_TRUE(same(*bodies[i]->GetAcceleration(), acceleration)) << n << " bodies, sweep " << sweep << ", body " << i;
      }
    }
  }
  for (bodyClassic* b : bodies) b->SetModelLink(nullptr);
  p->SetRunState(runState);
}

TEST_F(BodyTest, SolidChecksGiveTheirDeskMessages) {
  const std::string base =
      "point o=point( 0 [m], 0 [m], 0 [m] );\npoint e=point( 0 [m], 0 [m], 1 [m] );\nnode n=nodePoint( o );\n";
  const struct {
    const char* text;
    int group, number;
  } cases[] = {
      {"solid s=box( n, 0 [m], 1 [m], 1 [m], mass = 1 [kg] );", 700, 14},
      {"solid s=box( n, -0.1 [m], 1 [m], 1 [m], mass = 1 [kg] );", 700, 14},
      {"solid s=box( n, 1 [kg], 1 [m], 1 [m] );", 5500, 0},
      {"solid s=box( n, 1 [m], 1 [m], 1 [m], mass = -1 [kg] );", 5500, 3},
      {"solid s=box( n, 1 [m], 1 [m], 1 [m], density = -1 [kg/m3] );", 5500, 5},
      {"solid s=box( n, 1 [m], 1 [m], 1 [m], mass = 1 [kg], density = 1 [kg/m3] );", 700, 16},
      {"solid s=box( n, 1 [m], 1 [m], 1 [m], mass = 1 [m] );", 5500, 2},
      {"solid s=box( n, 1 [m], 1 [m], 1 [m], density = 1 [kg] );", 5500, 4},
      {"solid s=cylinder( o, o, 1 [m], mass = 1 [kg] );", 700, 4},
      {"solid s=cylinder( o, e, -0.01 [m], mass = 1 [kg] );", 700, 5},
      {"solid s=cylinder( o, e, 0 [m], mass = 1 [kg] );", 700, 5},
      {"solid s=sphere( o, 0 [m], mass = 1 [kg] );", 700, 5},
      {"MIC s=massPoint( o, -1 [kg] );", 5500, 3},
      {"MIC s=massPoint( o, 1 [m] );", 5500, 2},
      {"solid s=sphere( o, 1 [m], mass = 1 [kg] );\nsolid t=sphere( o, 1 [m] );\n"
       "point far=point( 5 [m], 0 [m], 0 [m] );\nsolid u=sphere( far, 1 [m] );\nsolid w=intersection( t, u );",
       700, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewProject();
    ASSERT_EQ(Read(base), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(c.text), 0);
    const std::vector<DeskEntry> desk = DeskMessages();
    ASSERT_FALSE(desk.empty());
    EXPECT_EQ(desk.back().group, c.group);
    EXPECT_EQ(desk.back().number, c.number);
  }
  // A zero mass is accepted.
  NewProject();
  EXPECT_EQ(Read(base + "MIC m=massPoint( o, 0 [kg] );\n"), 0);
}

TEST_F(BodyTest, ResearchStateAnswersTheStoredMassProperties) {
  ASSERT_EQ(Read("body b=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "point e=point( 0 [m], 0 [m], 3 [m] );\n"
                 "solid x=box( n, 2 [m], 1 [m], 1 [m], mass = 12 [kg] );\nsolid y=cylinder( o, e, 1 [m], mass = 1 [kg] );\n"
                 "solid z=sphere( o, 0.5 [m], mass = 10 [kg] );\nbody b < ( o, n, e, x, y, z );\n"),
            0);
  bodyClassic* b = B("b");
  ASSERT_TRUE(b->UpdateMass(false));
  const MIC before = b->GetMIC(false);
  Fixate();
  EXPECT_TRUE(S("x")->IsInBody());
  EXPECT_EQ(ProgError([&] { S("x")->MakeMIC(); }), "mvkBox::MakeMIC : при созданной структуре механизма");
  EXPECT_EQ(ProgError([&] { S("y")->MakeMIC(); }), "mvkCylinder::MakeMIC : при созданной структуре механизма");
  EXPECT_EQ(ProgError([&] { S("z")->MakeMIC(); }), "mvkSphere::MakeMIC : при созданной структуре механизма");
  // The stored records answer; the body sums from its stored solids.
  SetNumber(Find("x"), 1, 4.0);
  ExpectMIC(S("x")->GetMIC(), MIC(12, {}, smatrix(2, 5, 5)), 1e-12);
  ASSERT_TRUE(b->UpdateMass(false));
  ExpectMIC(b->GetMIC(false), before, 1e-12);
  GearUndo();
  EXPECT_FALSE(S("x")->IsInBody());
  ASSERT_TRUE(b->UpdateMass(false));
  EXPECT_NEAR(b->GetMIC(false).tensor(1, 1) - before.tensor(1, 1), 12 * (16.0 - 4.0) / 12, 1e-12);
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

TEST_F(BodyTest, AtomStandsAtTheMassCentreAlongThePrincipalAxes) {
  // A box turned 30° about z whose centre is off the body origin, and a point mass.
  ASSERT_EQ(Read("body b=body(  );\npoint o=point( 0.5 [m], 0.2 [m], 0 [m] );\n"
                 "node n=node( o, 0 [rad], 0 [rad], 0.5235987755982988 [rad] );\n"
                 "solid s=box( n, 0.4 [m], 0.2 [m], 0.1 [m], mass = 6 [kg] );\n"
                 "point c=point( -1 [m], 0 [m], 0 [m] );\nMIC m=massPoint( c, 1 [kg] );\n"
                 "body b < ( o, n, s, c, m );\n"),
            0);
  bodyClassic* b = B("b");
  ASSERT_TRUE(b->UpdateMass(false));
  const MIC total = b->GetMIC(false);
  mvkGearModel model;
  ASSERT_TRUE(velto::model::AddBodyAtom(model, b, false));
  ASSERT_EQ(model.GetAtomCount(), 1);
  IAtom* atom = b->GetAtom();
  ASSERT_EQ(atom, model.GetAtom(0));
  EXPECT_DOUBLE_EQ(atom->GetMass(), 7.0);
  // The atom sits at the mass centre; the body frame is unchanged; in the atom frame the record is
  // diagonal with the atom's principal inertias.
  ExpectVec(atom->GetOrigin(), total.centre, 1e-15);
  EXPECT_TRUE(b->GetTrans()->IsIdentity(1e-14));
  const MIC inAtom = b->GetMIC(true);
  ExpectMIC(inAtom, MIC(7, {}, smatrix(atom->GetInertia().x, atom->GetInertia().y, atom->GetInertia().z)), 1e-13);
  const matrix& R = atom->GetRotation();
  EXPECT_NEAR(VxV(R.GetCol(0), VvV(R.GetCol(1), R.GetCol(2))), 1.0, 1e-14);
  // The principal moments are the tensor's eigenvalues.
  const vector3 eigen = EigenValues(total.tensor);
  vector3 moments = atom->GetInertia();
  std::sort(&moments.x, &moments.x + 3);
  ExpectVec(moments, eigen, 1e-12);
  b->SetModelLink(nullptr);
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

TEST_F(BodyTest, NodeBodyStandsAtItsStoredFrame) {
  const trans frame(vector3(1, 2, 3), Rz(kPi / 2));
  auto* b = new bodyNode(7, frame);
  prj->Insert(b);
  root->SetChild(b, false);
  root->GetTableObject()->Add("nb", b, false);
  ASSERT_TRUE(b->Build());
  EXPECT_EQ(b->GetNodeNumber(), 7);
  EXPECT_FALSE(b->HasMassModel());
  EXPECT_EQ(b->GetMIC(false).mass, 0.0);
  EXPECT_FALSE(b->UpdateMass(false));
  ASSERT_NE(b->GetCentre(), nullptr);
  EXPECT_EQ(b->FindChild("center"), b->GetCentre());
  ExpectVec(b->GetBasePoint(), {1, 2, 3}, 1e-15);
  // Moving the node moves the body; the centre stays at its origin.
  b->Place(trans(vector3(0, 0, 1)));
  ExpectVec(b->GetBasePoint(), {0, 0, 1}, 1e-15);
  const trans W(vector3(0, 0, 0.5), Rz(0.3));
  const trans offset = b->AtomOffsetFor(W);
  ExpectVec(AxA(W, offset).origin, {0, 0, 1}, 1e-15);
}

}  // namespace
}  // namespace velto::test

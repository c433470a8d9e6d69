// The manager's research state, journals and runs on a real project: a free body falling under gravity
// recorded into the research journal, the frames read back into the body in journal view and played
// back, the run commands' refusals and the command lock.
#include "files/JournalSerialize.h"
#include "kernel/Condition.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectJournal.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "model/BuiltinVariables.h"
#include "model/Manager.h"
#include "model/UnitSystem.h"
#include "tests/bodies/BodyTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "platform/CacheFolder.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <unistd.h>

namespace velto::test {
namespace {

constexpr double kG = 9.80665;

// A state recorded by the run at an output step: the model time and the falling body's frame.
struct Sample {
  double time;
  trans frame;
};

class ResearchTest : public BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::model::InstallBodyAtoms();
    savedDesk = GetDeskServices();
    DeskServices desk;
    desk.messageText = [](int id, kvstring& text) {
      text = kvstring("message ") + kvstring(id);
      return true;
    };
    desk.messageBox = [this](HWND, const kvstring& text, const kvstring&, UINT) {
      boxes.emplace_back(text.c_str());
      return IDOK;
    };
    SetDeskServices(desk);
    savedWriteCache = GetProgramProperties().writeCache;
    // The research journal is made in the working folder.
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    prj.reset();
    m = std::make_unique<manager>();
    ASSERT_TRUE(m->New());
    manager::MakeCurrent(m.get());
    root = m->GetProject()->GetRoot();
    ASSERT_EQ(Read("body ground=body(  );\nbody b=body(  );\npoint c=point( 0 [m], 0 [m], 10 [m] );\n"
                   "solid s=sphere( c, 0.1 [m], mass = 2 [kg] );\nbody b < ( c, s );\n"
                   "vector d=vector( 0, 0, -1 );\ngravity grav=parallel( d );\n"),
              0);
    m->GetProject()->SetGround(Find("ground"));
    m->methodIndex = 1;  // constant step
    m->initialStep = 0.01;
    m->runCount = 10;
    m->runDuration = 1.0;
  }
  void TearDown() override {
    m.reset();
    std::filesystem::current_path(previousFolder);
    GetProgramProperties().writeCache = savedWriteCache;
    velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
    velto::kernel::GetModelBuilders().addBody = nullptr;
    velto::model::GetProjectServices() = {};
    GetManagerServices() = {};
    SetDeskServices(savedDesk);
    BodyTest::TearDown();
  }

  bodyClassic* Body() { return B("b"); }

  // Every frame written by the journals is noted with the body's state at that moment.
  void WatchFrames() {
    auto write = velto::kernel::GetRunHooks().writeJournalFrame;
    velto::kernel::GetRunHooks().writeJournalFrame = [this, write](double t) {
      const bool ok = write(t);
      samples.push_back({t, *Body()->GetTrans()});
      return ok;
    };
  }

  // The journal files of the research in the process's folder of the user's cache, and any in the working
  // folder (where none belongs).
  std::vector<kvstring> CacheFiles() {
    std::vector<kvstring> out;
    std::error_code ec;
    for (const std::filesystem::path& folder : {dir.path(), std::filesystem::path(platform::ProcessCacheFolder())})
      for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("cache (", 0) == 0) out.emplace_back(it->path().filename().string().c_str());
    return out;
  }

  void ExpectFrame(const trans& got, const trans& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.origin[i], want.origin[i]) << what << " origin " << i;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(got.rotation(i, j), want.rotation(i, j)) << what;
  }

  KernelStateGuard guard_;
  TempDir dir;
  std::filesystem::path previousFolder;
  bool savedWriteCache = true;
  DeskServices savedDesk;
  std::unique_ptr<manager> m;
  std::vector<Sample> samples;
  std::vector<std::string> boxes;
};

// The whole road: research with a research journal, a run of 1 s recording every 10th of 100 steps,
// journal view with the frames read back into the body bit for bit, playback, back to research with a
// second run appended as a second block, and editing again (the cache file goes).
TEST_F(ResearchTest, RecordViewPlayAndReturn) {
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  EXPECT_TRUE(m->GetProject()->IsFixed());
  ASSERT_NE(m->GetResearchJournal(), nullptr);
  const std::vector<kvstring> files = CacheFiles();
  ASSERT_EQ(files.size(), 1u);
  // By its full name in the process's folder of the user's cache ($XDG_CACHE_HOME/velto/<process>).
  const std::string cacheHome = std::getenv("XDG_CACHE_HOME");
  EXPECT_EQ(std::filesystem::path(m->GetResearchJournal()->GetName().c_str()),
            std::filesystem::path(cacheHome) / "velto" / std::to_string(::getpid()) / files[0].c_str());
  EXPECT_TRUE(std::regex_match(files[0].c_str(),
                               std::regex(R"(^cache \(\w{3} \w{3} [ \d]\d \d\d\.\d\d\.\d\d \d{4} \)$)")))
      << files[0].c_str();
  EXPECT_EQ(m->GetJournal(), m->GetResearchJournal());

  WatchFrames();
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 1.0, 1e-12);
  JournalSerialize* j = m->GetResearchJournal();
  ASSERT_EQ(j->GetFrameCount(), 10);
  ASSERT_EQ(samples.size(), 10u);
  ASSERT_EQ(j->GetBlocks().size(), 1u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(j->GetTime(k), samples[static_cast<std::size_t>(k)].time) << k;
    // Free fall, analytic: the body's frame starts at the world origin (its mass centre 10 m above).
    const double t = samples[static_cast<std::size_t>(k)].time;
    EXPECT_NEAR(t, 0.1 * (k + 1), 1e-12);
    EXPECT_NEAR(samples[static_cast<std::size_t>(k)].frame.origin.z, -0.5 * kG * t * t, 1e-9) << k;
  }
  const trans last = *Body()->GetTrans();
  EXPECT_TRUE(m->HasUnsavedResearch());

  // Journal view: the first frame comes back into the body, the model goes and the body keeps no atom of it.
  ASSERT_TRUE(m->EnterJournalView());
  EXPECT_TRUE(m->IsJournalView());
  EXPECT_EQ(m->GetProject()->GetModel(), nullptr);
  EXPECT_EQ(Body()->GetModelLink(), nullptr);
  EXPECT_EQ(velto::kernel_link::GetModelTime(), samples[0].time);
  ExpectFrame(*Body()->GetTrans(), samples[0].frame, "frame 0");
  for (int k : {7, 3, 9}) {
    j->SeekFrame(k, false);
    std::int32_t code = 0;
    ASSERT_TRUE(j->ReadFrame(code));
    const double t = samples[static_cast<std::size_t>(k)].time;
    EXPECT_EQ(velto::kernel_link::GetModelTime(), t);
    ExpectFrame(*Body()->GetTrans(), samples[static_cast<std::size_t>(k)].frame, "frame " + std::to_string(k));
    // The frame's velocity and acceleration are those of its own step.
    EXPECT_NEAR(Body()->GetVelocity()->origin.z, -kG * t, 1e-9) << k;
    EXPECT_NEAR(Body()->GetAcceleration()->origin.z, -kG, 1e-9) << k;
  }

  // Playback in journal view runs through the frames, computing nothing.
  j->SeekFrame(2, false);
  std::int32_t code = 0;
  ASSERT_TRUE(j->ReadFrame(code));
  const std::size_t written = samples.size();
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(samples.size(), written);
  EXPECT_EQ(j->GetCurrentFrame(), 9);
  ExpectFrame(*Body()->GetTrans(), last, "after playback");

  // Back to research: the model again, recording into the research journal goes on in a second block.
  ASSERT_TRUE(m->LeaveJournalView());
  EXPECT_FALSE(m->IsJournalView());
  ASSERT_NE(m->GetProject()->GetModel(), nullptr);
  ASSERT_EQ(m->GetResearchJournal(), j);
  EXPECT_EQ(j->GetMode(), BinaryFile::kWrite);
  m->runDuration = 0.5;
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(j->GetFrameCount(), 15);
  EXPECT_EQ(j->GetBlocks().size(), 2u);
  EXPECT_NEAR(j->GetTime(14), 1.5, 1e-12);
  // The second run went on from the last frame shown, falling on as if never stopped.
  ASSERT_EQ(samples.size(), 15u);
  for (std::size_t k = 10; k < 15; ++k) {
    const double t = samples[k].time;
    EXPECT_NEAR(samples[k].frame.origin.z, -0.5 * kG * t * t, 1e-9) << k;
  }

  // The journal's file (a copy: the journal holds it open) reads back on its own with every frame.
  const std::filesystem::path copy = dir / "copy.vpp";
  std::filesystem::copy_file(j->GetName().c_str(), copy);
  JournalSerialize again;
  velto::kernel::ProjectJournalSubject subject(m.get());
  again.SetSubject(&subject);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(again.Open(kvstring(copy.string().c_str()), BinaryFile::kRead, false))
      << (GetInfoDesk()->GetCount() ? GetInfoDesk()->GetPending(0).number : -1);
  EXPECT_EQ(again.GetFrameCount(), 15);
  EXPECT_EQ(again.GetBlocks().size(), 2u);
  EXPECT_FALSE(again.WasDamaged());
  again.Close();

  m->EndResearch(false);
  EXPECT_FALSE(m->GetProject()->IsFixed());
  EXPECT_EQ(m->GetResearchJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 0.0);
}

// The journal file of a research goes at its end whichever folder is the working folder by then (another
// project opened elsewhere moves it); a disk with little room left for it is warned of before the run.
TEST_F(ResearchTest, CacheFileGoesWhateverTheWorkingFolder) {
  GetProgramProperties().writeCache = true;
  velto::kernel::SetCacheSpaceWarning(std::numeric_limits<std::int64_t>::max());
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->BeginResearch());
  velto::kernel::SetCacheSpaceWarning(std::int64_t{2} << 30);
  int warned = 0;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
    if (GetInfoDesk()->GetPending(i).group == 5300 && GetInfoDesk()->GetPending(i).number == 97) ++warned;
  EXPECT_EQ(warned, 1);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->RunDynamics());
  ASSERT_EQ(CacheFiles().size(), 1u);
  TempDir elsewhere;
  std::filesystem::current_path(elsewhere.path());
  m->EndResearch(false);
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// A model deleted, or refused half made (the ground linked, the body too light for the least mass),
// leaves no body linked to one of its atoms.
TEST_F(ResearchTest, BodiesKeepNoAtomOfAModelGone) {
  GetProgramProperties().writeCache = false;
  ASSERT_TRUE(m->BeginResearch());
  project* p = m->GetProject();
  ASSERT_NE(Body()->GetModelLink(), nullptr);
  p->DeleteModel();
  EXPECT_EQ(B("ground")->GetModelLink(), nullptr);
  EXPECT_EQ(Body()->GetModelLink(), nullptr);
  const CalcSettings saved = GetCalcSettings();
  GetCalcSettings().minMass = 10.0;
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->MakeModel());
  GetCalcSettings() = saved;
  EXPECT_EQ(p->GetModel(), nullptr);
  EXPECT_EQ(B("ground")->GetModelLink(), nullptr);
  EXPECT_EQ(Body()->GetModelLink(), nullptr);
  GetInfoDesk()->SetTop(0);
  m->EndResearch(false);
}

// Without the write-cache setting no research journal is made; journal view then has nothing to show
// (5600, 12); a run records nothing and playback in journal view with no journal computes nothing.
TEST_F(ResearchTest, NoCacheNoJournal) {
  GetProgramProperties().writeCache = false;
  ASSERT_TRUE(m->BeginResearch());
  EXPECT_EQ(m->GetResearchJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(m->GetJournal(), nullptr);
  boxes.clear();
  EXPECT_FALSE(m->EnterJournalView());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "message 5612");
  EXPECT_FALSE(m->IsJournalView());
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 1.0, 1e-12);
  EXPECT_FALSE(m->HasUnsavedResearch());
  m->EndResearch(false);
}

// The write-cache setting switched off during research: the research journal goes with its file, and
// further runs record nothing.
TEST_F(ResearchTest, CacheSwitchedOffDeletesItsFile) {
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  ASSERT_TRUE(m->RunDynamics());
  ASSERT_EQ(CacheFiles().size(), 1u);
  SetWriteCache(false);
  EXPECT_EQ(m->GetResearchJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(m->GetJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
  m->EndResearch(false);
}

// A frame the disk refuses (here: past the process's file-size limit) ends the run with failure and
// the file's message in the output window; the frames written before it stay readable. A research
// journal that cannot start the run's block is left out of the run.
TEST_F(ResearchTest, UnwritableFrameFailsTheRun) {
  GetProgramProperties().writeCache = true;
  std::vector<std::string> lines;
  DeskServices desk = GetDeskServices();
  desk.hasOutputWindow = [] { return true; };
  desk.addOutputLine = [&lines](const kvstring& text) { lines.emplace_back(text.c_str()); };
  SetDeskServices(desk);
  ASSERT_TRUE(m->BeginResearch());
  JournalSerialize* j = m->GetResearchJournal();
  // Not even the run's block header fits: the run goes on unrecorded, the journal kept as it was.
  {
    FileSizeLimit limit(std::filesystem::file_size(j->GetName().c_str()));
    EXPECT_TRUE(m->RunDynamics());
  }
  EXPECT_EQ(j->GetFrameCount(), 0);
  EXPECT_EQ(j->GetMode(), JournalSerialize::kKept);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "message 5315"), lines.end());
  velto::kernel_link::SetModelTime(0.0);
  j->SetOpenMode(BinaryFile::kWrite);
  ASSERT_TRUE(m->RunDynamics());
  ASSERT_EQ(j->GetFrameCount(), 10);
  const std::uintmax_t size = std::filesystem::file_size(j->GetName().c_str());
  const std::uintmax_t frame = size / 10;  // an image and ten frames: more than one frame's length
  lines.clear();
  // The run's frames reach the file at its end, as many as fit.
  {
    FileSizeLimit limit(size + 2 * frame);
    EXPECT_FALSE(m->RunDynamics());
  }
  EXPECT_GT(j->GetFrameCount(), 10);
  EXPECT_LT(j->GetFrameCount(), 20);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "message 5315"), lines.end());

  const std::filesystem::path copy = dir / "cut.vpp";
  std::filesystem::copy_file(j->GetName().c_str(), copy);
  JournalSerialize again;
  velto::kernel::ProjectJournalSubject subject(m.get());
  again.SetSubject(&subject);
  ASSERT_TRUE(again.Open(kvstring(copy.string().c_str()), BinaryFile::kRead, false));
  EXPECT_EQ(again.GetFrameCount(), j->GetFrameCount());
  EXPECT_FALSE(again.WasDamaged());
  again.Close();
  m->EndResearch(false);
}

// A packed project whose journal was cut short or had bytes changed, opened through the program's own
// open: it opens (or is refused with a message), never crashes or hangs, and whenever its journal comes
// with fewer frames than the file was written with, the damage is told (E5371) and the frames in front of
// a cut are all kept.
TEST_F(ResearchTest, DamagedPackedJournalsKeepTheFramesBeforeTheDamageAndSaySo) {
  GetProgramProperties().writeCache = true;
  const kvstring packed((dir / "fall.vpp").string().c_str());
  m->GetRoot()->SetFlags(assembly::kPacked, true);
  ASSERT_TRUE(m->Packing(packed));
  ASSERT_TRUE(m->Open(packed, true, false));
  root = m->GetRoot();  // the project read again
  m->GetProject()->SetGround(Find("ground"));
  ASSERT_TRUE(m->BeginResearch());
  ASSERT_TRUE(m->RunDynamics());
  ASSERT_TRUE(m->SwitchJournalRecording());
  m->EndResearch(false);
  ASSERT_TRUE(m->Open(packed, true, false));
  JournalSerialize* j = m->GetProjectJournal();
  ASSERT_NE(j, nullptr);
  const std::int64_t whole = j->GetFrameCount();
  ASSERT_EQ(whole, 10);
  std::vector<std::int64_t> ends;
  for (std::int64_t i = 0; i < whole; ++i) ends.push_back(j->GetFrameEnd(i).Get());
  const std::int64_t imageEnd = j->GetFrameStart(0).Get();
  EXPECT_TRUE(m->LeaveJournalView());
  m->EndResearch(false);
  const std::string good = ReadFile(dir / "fall.vpp");

  struct Variant {
    std::string bytes;
    std::int64_t cut;  // the length of a cut file; -1 for changed bytes
  };
  std::vector<Variant> variants;
  // Cuts: a few through the project image, most behind it, through the header and the frames.
  for (int k = 1; k < 8; ++k) variants.push_back({good.substr(0, good.size() * k / 64), 0});
  for (std::int64_t n = imageEnd / 2; n < static_cast<std::int64_t>(good.size()); n += 37) {
    variants.push_back({good.substr(0, static_cast<std::size_t>(n)), n});
  }
  // The block's frame count one less (the field in front of the block's length, in front of its frames).
  std::string fewer = good;
  fewer[static_cast<std::size_t>(imageEnd - 16)] = static_cast<char>(whole - 1);
  variants.push_back({fewer, -1});
  std::mt19937 random(20261217u);
  for (int k = 0; k < 150; ++k) {
    std::string b = good;
    const std::size_t at = random() % b.size();
    b[at] = static_cast<char>(b[at] ^ (1 + random() % 255));
    variants.push_back({b, -1});
  }
  const kvstring damaged((dir / "damaged.vpp").string().c_str());
  int opened = 0, shortened = 0;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.cut >= 0 ? "cut at " + std::to_string(v.bytes.size()) : std::string("bytes changed"));
    velto::test::WriteFile(dir / "damaged.vpp", v.bytes);
    GetInfoDesk()->SetTop(0);
    if (!m->Open(damaged, true, false)) {
      EXPECT_GE(GetInfoDesk()->GetCount(), 1) << "refused without a word";
      continue;
    }
    ++opened;
    JournalSerialize* read = m->GetProjectJournal();
    const std::int64_t frames = read ? read->GetFrameCount() : 0;
    int told = 0, withoutResults = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      told += p.group == 5300 && p.number == 71;
      withoutResults += p.group == 5300 && p.number == 78;
    }
    if (frames < whole) {
      ++shortened;
      EXPECT_EQ(told, 1) << frames << " of " << whole << " frames read";
    }
    // A journal of which nothing reads: the project opens without it, and says so.
    EXPECT_EQ(withoutResults, read ? 0 : 1);
    if (v.cut >= imageEnd) {
      // Every frame that ends in front of the cut is kept.
      EXPECT_EQ(frames, std::count_if(ends.begin(), ends.end(), [&](std::int64_t e) { return e <= v.cut; }));
    }
    if (m->IsJournalView()) m->LeaveJournalView();
    m->EndResearch(false);
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(shortened, 0);
}

// Scalars a study changed: Yes keeps the study's values for good and enters the research again, Cancel
// changes nothing, No at the end of the research drops the marks and keeps the defined values.
TEST_F(ResearchTest, StudyValuesKeptOrDropped) {
  GetProgramProperties().writeCache = false;
  ASSERT_EQ(Read("scalar k=2 [m];\n"), 0);
  auto* k = dynamic_cast<mvkBaseVariable*>(Find("k"));
  ASSERT_NE(k, nullptr);
  int answer = IDCANCEL;
  std::vector<std::string> questions;
  auto previous = platform::SetMessageBoxHook([&](HWND, const char* text, const char*, UINT type) {
    questions.emplace_back(text);
    EXPECT_NE(type & MB_ICONQUESTION, 0u);
    return answer;
  });
  ASSERT_TRUE(m->BeginResearch());
  EXPECT_TRUE(m->AcceptStudyValues(false));  // no study: nothing asked
  EXPECT_TRUE(questions.empty());
  m->studyId = 248;
  EXPECT_TRUE(m->AcceptStudyValues(false));  // no scalar marked
  EXPECT_TRUE(questions.empty());

  k->SetStudyValue(3.5);
  EXPECT_FALSE(m->AcceptStudyValues(false));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(k->IsStudyMarked());
  EXPECT_EQ(m->studyId, 248);

  answer = IDYES;
  ASSERT_TRUE(m->AcceptStudyValues(false));
  EXPECT_FALSE(k->IsStudyMarked());
  EXPECT_EQ(m->studyId, 0);
  EXPECT_TRUE(m->IsModified());
  EXPECT_TRUE(m->GetProject()->IsFixed());
  double v = 0.0;
  ASSERT_TRUE(k->CalcValueDirect(&v));
  EXPECT_DOUBLE_EQ(v, 3.5);

  // No at the end of the research: the mark goes, the value stays the defined one.
  answer = IDNO;
  m->studyId = 249;
  k->SetStudyValue(7.0);
  m->EndResearch(false);
  EXPECT_EQ(questions.size(), 3u);
  EXPECT_FALSE(k->IsStudyMarked());
  ASSERT_TRUE(k->CalcValueDirect(&v));
  EXPECT_DOUBLE_EQ(v, 3.5);
  platform::SetMessageBoxHook(previous);
}

// A failed preparation leaves editing and makes no research journal.
TEST_F(ResearchTest, FailedPreparation) {
  GetProgramProperties().writeCache = true;
  m->GetProject()->SetGround(nullptr);
  EXPECT_FALSE(m->BeginResearch());
  EXPECT_FALSE(m->GetProject()->IsFixed());
  EXPECT_EQ(m->GetResearchJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
}

// The run commands' refusals: an output interval that is not positive (5400, 94), the equilibrium run
// without state conditions (5200, 90: its own message, not that of a failed assembly); the tool bar's
// readers and the run panel are asked when present.
TEST_F(ResearchTest, RunRefusals) {
  GetProgramProperties().writeCache = false;
  ASSERT_TRUE(m->BeginResearch());
  for (int count : {0, -3}) {
    m->runCount = count;
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(m->RunDynamics());
    EXPECT_EQ(velto::kernel_link::GetModelTime(), 0.0);
  }
  m->runCount = 5;
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->RunEquilibrium());
  ASSERT_GE(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1).number, 90);
  GetInfoDesk()->SetTop(0);

  // The tool bar gives interval and duration; while the bar runs, the remembered duration stays.
  GetManagerServices().readCountField = [](manager&, int& n) {
    n = 50;
    return true;
  };
  GetManagerServices().readRunDuration = [](manager&, double& d) {
    d = 0.25;
    return true;
  };
  int prepared = 0;
  GetManagerServices().prepareRunPanel = [&] { return ++prepared == 1; };
  SetBarRunActive(true);
  ASSERT_TRUE(m->RunDynamics());
  SetBarRunActive(false);
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(m->runCount, 50);
  EXPECT_EQ(m->runDuration, 1.0);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 0.25, 1e-12);
  // The run panel refuses: nothing runs.
  EXPECT_FALSE(m->RunDynamics());
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 0.25, 1e-12);
  EXPECT_EQ(m->runDuration, 0.25);
  m->EndResearch(false);
}

// The command lock nests: the commands come back only with the last full release; the light lock
// counts apart; the playback bar's steps follow the full lock.
TEST_F(ResearchTest, CommandLockNests) {
  std::vector<bool> steps;
  GetManagerServices().playbackSteps = [&](bool on) { steps.push_back(on); };
  m->DisableCommands(true);
  m->DisableCommands(true);
  m->DisableCommands(false);
  EXPECT_EQ(m->GetCommandLockCount(), 2);
  EXPECT_EQ(m->GetLightLockCount(), 1);
  m->EnableCommands(true);
  EXPECT_EQ(m->GetCommandLockCount(), 1);
  EXPECT_EQ(steps, (std::vector<bool>{false, false}));
  m->EnableCommands(true);
  EXPECT_EQ(steps, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(m->GetLightLockCount(), 1);
  m->EnableCommands(false);
  m->EnableCommands(false);  // an extra release never goes below 0
  EXPECT_EQ(m->GetLightLockCount(), 0);
  EXPECT_EQ(m->GetCommandLockCount(), 0);
}


// A packed project records into its own file: the research's frames go over into it when recording is
// switched on, a further run appends a block, and the file opens again as a project that carries its
// journal (research and journal view at once, the first frame shown). A project that is not packed has
// no file to record into.
TEST_F(ResearchTest, PackedProjectCarriesItsJournal) {
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  EXPECT_FALSE(m->SwitchJournalRecording());
  EXPECT_FALSE(m->IsRecordChecked());
  EXPECT_EQ(m->GetProjectJournal(), nullptr);
  m->EndResearch(false);

  const kvstring packed((dir / "fall.vpp").string().c_str());
  m->GetRoot()->SetFlags(assembly::kPacked, true);
  ASSERT_TRUE(m->Packing(packed));
  ASSERT_TRUE(m->Open(packed, true, false));
  root = m->GetRoot();
  ASSERT_TRUE(m->GetRoot()->TestFlags(assembly::kPacked));
  m->GetProject()->SetGround(Find("ground"));
  EXPECT_EQ(m->GetProjectJournal(), nullptr);

  ASSERT_TRUE(m->BeginResearch());
  ASSERT_TRUE(m->RunDynamics());
  ASSERT_EQ(m->GetResearchJournal()->GetFrameCount(), 10);
  EXPECT_TRUE(m->HasUnsavedResearch());
  ASSERT_TRUE(m->SwitchJournalRecording());
  EXPECT_TRUE(m->IsRecordChecked());
  JournalSerialize* j = m->GetProjectJournal();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(m->GetResearchJournal(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(j->GetName(), packed);
  EXPECT_EQ(j->GetFrameCount(), 10);
  EXPECT_FALSE(m->HasUnsavedResearch());

  m->runDuration = 0.5;
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(j->GetFrameCount(), 15);
  EXPECT_EQ(j->GetBlocks().size(), 2u);
  m->EndResearch(false);
  EXPECT_EQ(m->GetProjectJournal(), nullptr);

  // Opened again: the project carries its journal.
  ASSERT_TRUE(m->Open(packed, true, false));
  root = m->GetRoot();
  j = m->GetProjectJournal();
  ASSERT_NE(j, nullptr);
  EXPECT_TRUE(m->IsJournalView());
  EXPECT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(m->GetJournal(), j);
  EXPECT_EQ(j->GetFrameCount(), 15);
  EXPECT_EQ(j->GetBlocks().size(), 2u);
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 0.1, 1e-12);
  EXPECT_NEAR(Body()->GetTrans()->origin.z, -0.5 * kG * 0.01, 1e-9);
  j->SeekFrame(9, false);
  std::int32_t code = 0;
  ASSERT_TRUE(j->ReadFrame(code));
  EXPECT_NEAR(Body()->GetTrans()->origin.z, -0.5 * kG, 1e-9);
  EXPECT_TRUE(m->LeaveJournalView());
  m->EndResearch(false);
  EXPECT_EQ(m->GetProjectJournal(), nullptr);

  // Leaving the research closed the journal, not its frames: the next research takes them up, and
  // recording adds a run behind them (into the file the program keeps read-only while the project is
  // open); the file then carries all three runs.
  ASSERT_TRUE(m->BeginResearch());
  j = m->GetProjectJournal();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetFrameCount(), 15);
  ASSERT_TRUE(m->SwitchJournalRecording());
  m->runDuration = 1.0;
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(j->GetFrameCount(), 25);
  m->EndResearch(false);
  ASSERT_TRUE(m->Open(packed, true, false));
  j = m->GetProjectJournal();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetFrameCount(), 25);
  EXPECT_EQ(j->GetBlocks().size(), 3u);
  EXPECT_TRUE(m->LeaveJournalView());
  m->EndResearch(false);
}


// A stored journal viewed: its data are matched with the project and its first frame shown; closing it
// leaves the journal view to the research journal. Only journals in recording mode receive frames.
// A project saved elsewhere takes its results along: the research journal's file is copied whole, with
// the frames still held in memory; an empty journal copies nothing; a copy that cannot be made fails.
TEST_F(ResearchTest, ResearchJournalCopiedForAProjectSavedElsewhere) {
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  const kvstring empty((dir / "empty.vjr").string().c_str());
  EXPECT_TRUE(m->CopyResearchJournalTo(empty));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.vjr"));

  ASSERT_TRUE(m->RunDynamics());
  JournalSerialize* research = m->GetResearchJournal();
  ASSERT_EQ(research->GetFrameCount(), 10);
  const auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::filesystem::path researchFile(research->GetName().ToUtf8());
  const std::size_t recorded = bytes(researchFile).size();
  // One more frame, held in memory until the copy writes it.
  ASSERT_TRUE(m->WriteJournalFrames());
  ASSERT_EQ(research->GetFrameCount(), 11);
  EXPECT_EQ(bytes(researchFile).size(), recorded);
  const kvstring copy((dir / "results.vjr").string().c_str());
  ASSERT_TRUE(m->CopyResearchJournalTo(copy));
  const std::string copied = bytes(dir / "results.vjr");
  ASSERT_GT(copied.size(), recorded);
  EXPECT_EQ(copied, bytes(researchFile));

  // The research goes on recording into its own file after the copy.
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_EQ(m->GetResearchJournal()->GetFrameCount(), 21);
  EXPECT_EQ(bytes(dir / "results.vjr"), copied);

  EXPECT_FALSE(m->CopyResearchJournalTo(kvstring((dir / "no folder" / "results.vjr").string().c_str())));
  m->EndResearch(false);
}

TEST_F(ResearchTest, StoredJournalViewedAndRecordingModes) {
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  WatchFrames();
  ASSERT_TRUE(m->RunDynamics());
  JournalSerialize* research = m->GetResearchJournal();
  ASSERT_EQ(research->GetFrameCount(), 10);

  // Frames go only into a journal in mode 1.
  research->SetOpenMode(JournalSerialize::kKept);
  ASSERT_TRUE(m->WriteJournalFrame(0));
  EXPECT_EQ(research->GetFrameCount(), 10);
  research->SetOpenMode(BinaryFile::kWrite);
  ASSERT_TRUE(m->WriteJournalFrame(0));
  EXPECT_EQ(research->GetFrameCount(), 11);
  ASSERT_TRUE(research->FlushFrames());

  const std::filesystem::path stored = dir / "stored.vpp";
  std::filesystem::copy_file(research->GetName().c_str(), stored);
  ASSERT_TRUE(m->OpenViewedJournal(kvstring(stored.string().c_str())));
  JournalSerialize* viewed = m->GetViewedJournal();
  ASSERT_NE(viewed, nullptr);
  EXPECT_TRUE(viewed->IsDataOnly());
  EXPECT_TRUE(m->IsJournalView());
  EXPECT_EQ(m->GetJournal(), viewed);
  EXPECT_EQ(viewed->GetFrameCount(), 11);
  EXPECT_EQ(velto::kernel_link::GetModelTime(), samples[0].time);
  ExpectFrame(*Body()->GetTrans(), samples[0].frame, "viewed frame 0");

  EXPECT_TRUE(m->CloseViewedJournal(false, true));
  EXPECT_EQ(m->GetViewedJournal(), nullptr);
  EXPECT_EQ(m->GetJournal(), research);
  ASSERT_TRUE(m->LeaveJournalView());
  EXPECT_EQ(research->GetMode(), BinaryFile::kWrite);
  m->EndResearch(false);
  EXPECT_TRUE(std::filesystem::exists(stored));
}

}  // namespace
// The equilibrium search through the manager with one state condition (rowless): the falling ball has
// no equilibrium, so after eqIterations steps the search ends with (5200, 78) and false. A frame is
// written every runCount steps, the condition is switched on for the search only, and the search's
// measure is the system variable "sysVLR_maxaccel1" of the root assembly: g for the falling ball.
TEST_F(ResearchTest, EquilibriumSearchThroughTheManager) {
  struct Rowless : mvkCondition {
    Rowless() : mvkCondition(mvkCondition::kBefore, 0) {}
  };
  makers.Use("mvkMaxAcceleration", [](int, int, int) -> mvkPassport* { return new mvkMaxAcceleration(); });
  GetProgramProperties().writeCache = false;
  ASSERT_TRUE(m->BeginResearch());
  WatchFrames();
  Rowless condition;
  condition.SetOn(false);  // as the assembly leaves the conditions
  m->SetStateConditions({&condition});
  m->eqIterations = 20;
  m->runCount = 5;
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->RunEquilibrium());
  EXPECT_EQ(samples.size(), 4u);
  EXPECT_FALSE(condition.IsOn());
  bool reported = false;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i)
    reported = reported || (GetInfoDesk()->GetPending(i).group == 5200 && GetInfoDesk()->GetPending(i).number == 78);
  EXPECT_TRUE(reported);
  auto* variable = dynamic_cast<mvkBaseVariable*>(root->FindChild(kvstring("sysVLR_maxaccel1")));
  ASSERT_NE(variable, nullptr);
  double value = 0.0;
  variable->Invalidate();
  ASSERT_TRUE(variable->Update());
  ASSERT_TRUE(variable->GetCachedValue(&value));
  EXPECT_NEAR(value, kG, 1e-9);
  // A second search reuses the variable.
  EXPECT_FALSE(m->RunEquilibrium());
  EXPECT_EQ(root->FindChild(kvstring("sysVLR_maxaccel1")), variable);
  m->SetStateConditions({});
}

// The frame block of an equilibrium run carries the local reference command the experiments make (a
// command object of its own, not a system name); without one the block names no command.
TEST_F(ResearchTest, EquilibriumBlockCarriesItsReferenceCommand) {
  struct Rowless : mvkCondition {
    Rowless() : mvkCondition(mvkCondition::kBefore, 0) {}
  };
  makers.Use("mvkMaxAcceleration", [](int, int, int) -> mvkPassport* { return new mvkMaxAcceleration(); });
  GetProgramProperties().writeCache = true;
  ASSERT_TRUE(m->BeginResearch());
  Rowless condition;
  m->SetStateConditions({&condition});
  m->eqIterations = 5;
  m->runCount = 5;
  auto& make = GetManagerServices().equilibriumCommand;
  const auto saved = make;
  for (bool withCommand : {true, false}) {
    SCOPED_TRACE(withCommand);
    make = nullptr;
    if (withCommand) make = [] { return std::make_unique<mvkPassport>(301, 4, 1, -1, nullptr, false); };
    EXPECT_FALSE(m->RunEquilibrium());
    JournalSerialize* j = m->GetResearchJournal();
    ASSERT_NE(j, nullptr);
    ASSERT_FALSE(j->GetBlocks().empty());
    const velto::files::JournalCommand& c = j->GetBlocks().back().command;
    EXPECT_EQ(c.system, !withCommand);
    EXPECT_EQ(c.type, withCommand ? 301 : 0);
    EXPECT_EQ(c.subtype, withCommand ? 4 : 0);
  }
  make = saved;
  m->SetStateConditions({});
  m->EndResearch(false);
}

}  // namespace velto::test


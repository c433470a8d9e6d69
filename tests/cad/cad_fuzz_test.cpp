// Damaged CAD files: truncations and corrupted bytes of a STEP file, an IGES file and one of the
// program's CAD documents. Each is imported into a project (or mounted in one); every attempt must end
// with an assembly or with a message, never with a crash or a hang. A crash ends this test program, so
// CTest counts it as a failure.
#include "tests/cad/CadTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace velto::test;

namespace {

using Bytes = std::vector<char>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const fs::path& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Damaged copies of `good`: cuts at evenly spread lengths, then copies with a few bytes replaced. Text
// formats get bytes that mean something to their readers, so the damage reaches past the first line.
std::vector<Bytes> Damaged(const Bytes& good, int cuts, int corruptions, bool text) {
  static const char kTextBytes[] = "0123456789;,()#'=.-+E*$/\n \0\xFF";
  std::vector<Bytes> out;
  for (int i = 0; i < cuts; ++i) {
    const std::size_t n = good.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(cuts);
    out.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::uint32_t seed = 20261215u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < corruptions; ++i) {
    Bytes b = good;
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = next() % b.size();
      b[at] = text ? kTextBytes[next() % (sizeof(kTextBytes) - 1)] : static_cast<char>(next() & 0xFF);
    }
    out.push_back(std::move(b));
  }
  return out;
}

class CadFuzzTest : public CadProjectFixture {
 protected:
  // The messages of the CAD import and of CAD documents queued since the desk was last emptied.
  static int CadMessages() {
    int n = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) n += GetInfoDesk()->GetPending(i).group == 3300;
    return n;
  }

  // Imports every damaged copy of the file into a project; answers how many made an assembly.
  int ImportAll(const std::string& source, int fileType, const char* extension) {
    const std::vector<Bytes> copies = Damaged(ReadBytes(source), 50, 150, true);
    int imported = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      if (i % 50 == 0) NewProject();  // a project does not grow without bound
      const fs::path file = dir.path() / ("damaged-" + std::to_string(i) + extension);
      WriteBytes(file, copies[i]);
      GetInfoDesk()->SetTop(0);
      assembly* made = nullptr;
      velto::cad::DoImport(fileType, kvstring::FromUtf8(file.string()), &made);
      if (made) {
        ++imported;
      } else {
        EXPECT_GE(CadMessages(), 1) << "copy " << i << ": nothing imported and nothing said";
      }
    }
    return imported;
  }
};

TEST_F(CadFuzzTest, DamagedStepFilesImportOrAreRefusedWithAMessage) {
  const int imported = ImportAll(WritePump("pump.step", true), 1, ".step");
  EXPECT_GT(imported, 0);  // some damage leaves the file readable
}

TEST_F(CadFuzzTest, DamagedIgesFilesImportOrAreRefusedWithAMessage) {
  const int imported = ImportAll(WritePump("pump.igs", false), 2, ".igs");
  EXPECT_GT(imported, 0);
}

TEST_F(CadFuzzTest, DamagedCadDocumentsMountOrAreRefusedWithAMessage) {
  const std::string good = (dir.path() / "pump.vbg").string();
  {
    FixtureDocument d;
    const TDF_Label box = d.Part(BRepPrimAPI_MakeBox(100, 200, 300).Shape(), kBoxName);
    const TDF_Label pump = d.Assembly("pump");
    d.Place(pump, box, Placement(0, 0, 0));
    d.Place(pump, box, Placement(500, 0, 0, M_PI / 2));
    ASSERT_TRUE(d.Save(good));
  }
  NewProject();
  const assembly* whole = Mount(good, "whole");
  ASSERT_NE(whole, nullptr);
  const std::size_t parts = Solids(const_cast<assembly*>(whole)).size();
  ASSERT_EQ(parts, 2u);
  const std::vector<Bytes> copies = Damaged(ReadBytes(good), 50, 150, false);
  int mounted = 0;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (i % 50 == 0) NewProject();
    const fs::path file = dir.path() / ("damaged-" + std::to_string(i) + ".vbg");
    WriteBytes(file, copies[i]);
    GetInfoDesk()->SetTop(0);
    if (assembly* a = Mount(file.string(), ("cad" + std::to_string(i)).c_str())) {
      ++mounted;
      // A copy with fewer parts than the document was written with, cut or with a changed byte that took
      // a component's reference or an assembly's mark: said.
      if (Solids(a).size() < parts) { EXPECT_GE(CadMessages(), 1) << "copy " << i << ": parts lost and nothing said"; }
    } else {
      EXPECT_GE(CadMessages(), 1) << "copy " << i << ": not mounted and nothing said";
    }
  }
  EXPECT_GT(mounted, 0);
}

// Each tie between a component and its part is a tree node of the kernel's own kind, stored with that
// kind's identifier: a changed byte in any of them either leaves every part in place or refuses the
// document with a message (the component that lost its tie read as nothing before).
TEST_F(CadFuzzTest, AComponentThatLostItsTieToItsPartIsTold) {
  const std::string good = (dir.path() / "pump.vbg").string();
  {
    FixtureDocument d;
    const TDF_Label box = d.Part(BRepPrimAPI_MakeBox(100, 200, 300).Shape(), kBoxName);
    const TDF_Label pump = d.Assembly("pump");
    d.Place(pump, box, Placement(0, 0, 0));
    d.Place(pump, box, Placement(500, 0, 0, M_PI / 2));
    ASSERT_TRUE(d.Save(good));
  }
  const Bytes bytes = ReadBytes(good);
  // The identifier of the reference kind as the file stores it.
  const char kReference[] = "\xfe\x6a\x89\x5b\xdf\x3a\xd4\x11\xb9\xb7\x00\x60\xb0\xee\x28\x1b";
  const std::string text(bytes.begin(), bytes.end()), id(kReference, sizeof(kReference) - 1);
  int ties = 0, refused = 0;
  for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1)) {
    SCOPED_TRACE("tie at byte " + std::to_string(at));
    Bytes changed = bytes;
    changed[at + 5] = static_cast<char>(changed[at + 5] ^ 0x55);
    const fs::path file = dir.path() / ("tie-" + std::to_string(ties) + ".vbg");
    WriteBytes(file, changed);
    NewProject();
    GetInfoDesk()->SetTop(0);
    ++ties;
    if (assembly* a = Mount(file.string(), "cad")) {
      EXPECT_EQ(Solids(a).size(), 2u) << Desk();
    } else {
      ++refused;
      EXPECT_GE(CadMessages(), 1);
    }
  }
  EXPECT_GE(ties, 2);
  EXPECT_GE(refused, 2);  // at least the two components' own ties
}

// The program opens cut documents as projects from its command line: every cut is refused (E3306, exit
// code 3), also one inside the document's head, which the kernel's reader of a path would pass over and
// answer as a document without parts. The whole document opens. Never a crash, never silence, and
// nothing of the kernel's own on standard output.
TEST_F(CadFuzzTest, CutDocumentsOpenedByTheProgramAreRefused) {
  const fs::path program = velto::test::ProgramPath();
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
  const std::string good = (dir.path() / "pump.vbg").string();
  {
    FixtureDocument d;
    const TDF_Label box = d.Part(BRepPrimAPI_MakeBox(100, 200, 300).Shape(), kBoxName);
    d.Place(d.Assembly("pump"), box, Placement(0, 0, 0));
    ASSERT_TRUE(d.Save(good));
  }
  const Bytes bytes = ReadBytes(good);
  // Opens the first n bytes of the document: the exit code, and what was said on standard error.
  const auto open = [&](std::size_t n, std::string& told) {
    WriteBytes(dir.path() / "cut.vbg", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    const std::string err = (dir.path() / "err.txt").string(), out = (dir.path() / "out.txt").string();
    const std::string command = "cd '" + dir.path().string() + "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                                dir.path().string() + "' '" + program.string() + "' '[hide english]' cut.vbg 2> '" + err +
                                "' > '" + out + "'";
    const int status = std::system(command.c_str());
    told = velto::test::ReadFile(err);
    EXPECT_EQ(velto::test::ReadFile(out), "");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string told;
  ASSERT_EQ(open(bytes.size(), told), 0) << told;
  for (std::size_t n = 40; n < bytes.size(); n += n < 700 ? 60 : bytes.size() / 3) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    EXPECT_EQ(open(n, told), 3) << "-1: the program crashed";
    EXPECT_NE(told.find("E3306"), std::string::npos) << told;
  }
}

}  // namespace

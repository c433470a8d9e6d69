// Fixtures of the catalogue and factory tests: the built catalogue, quiet program errors, the resource
// store of the source tree.
#pragma once

#include "model/catalogue/ObjectStruct.h"
#include "platform/Resources.h"
#include "desk/VeltoError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace velto::test {

// Program errors are recorded instead of shown while the object lives.
class QuietErrors {
 public:
  QuietErrors() {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
  }
  ~QuietErrors() {
    velto::SetErrorBoxHandler({});
    velto::SetErrorLineSink({});
  }
};

// The text of the program error that f raises (UTF-8); empty when it raises none.
inline std::string ProgErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const VeltoProgException& e) {
    return e.Text().ToUtf8();
  }
  return {};
}

// Uses the resource store of the source tree in the given language ("ru" or "en").
inline void UseSourceResources(const char* language) {
  platform::SetResourceFolder((SourceDir() / "resources").string().c_str());
  platform::SetResourceLanguage(language);
}

class CatalogueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    QuietErrors quiet;
    UseSourceResources("ru");
    BuildTypeCatalogue();
  }
  void SetUp() override {
    quiet_ = std::make_unique<QuietErrors>();
    // Other suites may have left a catalogue of their own: start from the program's.
    if (cat().GetTypeCount() != 55 || cat().GetMethodCount() < 300) {
      cat().Clear();
      BuildTypeCatalogue();
    }
  }
  void TearDown() override { quiet_.reset(); }
  static mvkObjectStruct& cat() { return *GetObjectStruct(); }

 private:
  std::unique_ptr<QuietErrors> quiet_;
};

}  // namespace velto::test

// Translator: turns a STEP or IGES file into a new assembly document of the program's format, kept
// beside the source file as a *.vbg document.
#pragma once

#include <TCollection_ExtendedString.hxx>
#include <TDocStd_Document.hxx>

#include "cadbridge/ExApp.h"
#include "cadbridge/cadbridge.h"
#include "kvcore/kvstring.h"

namespace cadbridge {

class CADBRIDGE_API Translator {
 public:
  Translator();
  // Closes the document if it is still open.
  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // Why the last read answered false.
  enum class Failure {
    None,
    Missing,      // no such file, or no document to read into
    NotReadable,  // the reader refused the file (not STEP or IGES, or a syntax it cannot parse)
    NoShapes,     // read, but no shape came out of it
    Damaged,      // the reader failed on the file (it crashed or hung in the child that read it)
  };

  // Reads the file into the document; on success the document path is the source path with the
  // extension of its file name replaced by ".vbg". False (paths and document unchanged) when the file
  // cannot be read; LastFailure then says why. The file is read in a child process, so a damaged file
  // never takes the calling process down.
  bool ReadStepFile(kvstring path);
  bool ReadStepFile(TCollection_ExtendedString path);
  bool ReadIgesFile(kvstring path);
  bool ReadIgesFile(TCollection_ExtendedString path);

  Failure LastFailure() const { return failure; }

  kvstring GetXDEPath() const { return documentPath; }
  // Stores the document under the document path. An existing file that this translator did not write
  // is kept (false) unless `replace` is given.
  bool Save(bool replace = false);
  bool SaveAs(kvstring newPath, bool replace = false);
  void CloseDocument();
  Handle_ExApp GetApplication() const { return application; }
  Handle(TDocStd_Document) GetDocument() const { return document; }

  // The document path of a source file: the file name's extension replaced by ".vbg".
  static kvstring DocumentPathOf(const kvstring& source);

 private:
  template <class Reader>
  bool Read(const kvstring& path);

  kvstring sourcePath;
  kvstring documentPath;
  Handle_ExApp application;
  Handle(TDocStd_Document) document;
  kvstring savedPath;  // the path this translator last stored to
  Failure failure = Failure::None;
};

}  // namespace cadbridge

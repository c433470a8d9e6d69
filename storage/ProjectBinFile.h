// ProjectBinFile: the binary file in which a project image is written and read (a stand-alone project
// file, or the image at the start of a journal).
//
// Behind the 7-byte tag it keeps a 32-bit flags word (offset 7; bits in BinaryEncoding.h). Every write
// goes into a memory stream when the file is buffered, so that length fields can be patched (WriteAt)
// and the whole image reaches the file in one write (FlushStream). Reading is never buffered: records
// are read straight from the file with the guarded readers of BinaryFile.
//
// The file also carries what the readers of model objects need while an image is read: the map from the
// stored object numbers to the objects read so far, and the reading context (the assembly whose objects
// are being read and its name table). The encoding of references from one model object to another
// (WriteReference / ReadReference, codes in BinaryEncoding.h) needs the object model, and is defined with
// it (the model library); this layer carries only the bytes.
#pragma once

#include "storage/BinaryFile.h"
#include "storage/MemStream.h"

#include <cstdint>
#include <map>

class mvkPassport;
class mvkTableName;
class assembly;

class ProjectBinFile : public BinaryFile {
 public:
  // A stand-alone file: own handle, buffered, flags 0.
  ProjectBinFile();
  // A file object on another file's handle (a journal): borrowed, with the owner's open mode, handle and
  // name copied in; it never closes that handle.
  ProjectBinFile(BinaryFile& owner, bool buffered);
  ~ProjectBinFile() override;

  // On an own handle: the tag check and then the flags word read from the file. On a borrowed handle
  // nothing is read: true.
  bool OpenRead() override;
  // BinaryFile::Create, then the flags word (4 bytes); both must succeed.
  bool Create(bool temporary) override;
  // Nothing on a borrowed handle or when the file is a journal (flags bit 1); otherwise the base close.
  void Close() override;
  // The stream's position when buffered (image writers take positions only from buffered files); the
  // file's otherwise.
  bool GetPos(FilePos& out) override;
  // Does nothing.
  std::uint32_t SeekEnd() override;
  // Buffered: into the stream; otherwise into the file.
  int Write(const void* data, int size, int count) override;

  // Buffered: patches the stream at offset `at`; otherwise seeks there and writes.
  int WriteAt(FilePos at, const void* data, int size, int count);
  // Writes the stream to the file at the file's current position in one write; the stream is cleared.
  bool FlushStream();
  // The stream becomes a copy of the given one, so that a writer can continue a record another began.
  void LoadStream(const MemStream& other);

  // References to model objects (defined with the object model).
  bool WriteReference(mvkPassport* obj);
  // Null for no object, for a code above 3 and for an object that cannot be found.
  mvkPassport* ReadReference();
  // The same for record readers that must tell a damaged reference from an absent object: false, with
  // (5300, 71) queued, when the file ends inside the reference or its code is not one of 0 to 3 (a
  // referent's reference inside code 2 must be code 1 or 3).
  bool ReadReferenceChecked(mvkPassport*& out);

  std::int32_t GetFlags() const { return flags; }
  void SetFlags(std::int32_t f) { flags = f; }
  bool IsPacked() const { return (flags & 0x1) != 0; }
  bool IsBuffered() const { return buffered; }
  void SetBuffered(bool b) { buffered = b; }
  MemStream& GetStream() { return stream; }

  // The number map: the object read (or found) for each stored object number.
  std::map<std::int32_t, mvkPassport*>& GetNumberMap() { return numberMap; }
  // Enters obj under n unless n already maps to an object.
  void MapNumber(std::int32_t n, mvkPassport* obj);
  mvkPassport* FindNumber(std::int32_t n) const;

  // The reading context: the assembly whose objects are being read and its name table.
  assembly* GetReadingAssembly() const { return readingAssembly; }
  void SetReadingAssembly(assembly* a) { readingAssembly = a; }
  mvkTableName* GetReadingTable() const { return readingTable; }
  void SetReadingTable(mvkTableName* t) { readingTable = t; }

 private:
  // A reference's payload after its code.
  bool ReadReferenceBody(std::int32_t code, bool nested, mvkPassport*& out);

  bool buffered = true;
  std::int32_t flags = 0;
  std::map<std::int32_t, mvkPassport*> numberMap;
  assembly* readingAssembly = nullptr;
  mvkTableName* readingTable = nullptr;
  MemStream stream;
};

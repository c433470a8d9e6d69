#include "storage/ProjectBinFile.h"

#include "storage/BinaryEncoding.h"

ProjectBinFile::ProjectBinFile() : BinaryFile(0) { stream.SetFile(this); }

ProjectBinFile::ProjectBinFile(BinaryFile& owner, bool isBuffered) : BinaryFile(1), buffered(isBuffered) {
  BorrowFrom(owner.GetMode(), owner.GetHandle(), owner.GetName());
  stream.SetFile(this);
}

ProjectBinFile::~ProjectBinFile() {
  // A journal took over the handle of a file opened for reading.
  if ((flags & velto::files::kFileJournal) != 0 && mode == kRead) ForgetHandle();
  stream.Release();
  numberMap.clear();
}

bool ProjectBinFile::OpenRead() {
  if (IsBorrowed()) return true;
  if (!BinaryFile::OpenRead()) return false;
  return ReadInt32(flags);
}

bool ProjectBinFile::Create(bool temporary) {
  if (!BinaryFile::Create(temporary)) return false;
  return WriteInt32(flags);
}

void ProjectBinFile::Close() {
  if (IsBorrowed() || (flags & velto::files::kFileJournal) != 0) return;
  BinaryFile::Close();
}

bool ProjectBinFile::GetPos(FilePos& out) {
  if (buffered) {
    out = stream.GetPos();
    return true;
  }
  return BinaryFile::GetPos(out);
}

std::uint32_t ProjectBinFile::SeekEnd() { return 0; }

int ProjectBinFile::Write(const void* data, int size, int count) {
  if (buffered) return static_cast<int>(stream.Write(data, size, count));
  return BinaryFile::Write(data, size, count);
}

int ProjectBinFile::WriteAt(FilePos at, const void* data, int size, int count) {
  if (buffered) return stream.WriteAt(at, data, size, count);
  Seek(at);
  return BinaryFile::Write(data, size, count);
}

bool ProjectBinFile::FlushStream() { return stream.Flush(*this); }

void ProjectBinFile::LoadStream(const MemStream& other) { stream.Assign(other); }

void ProjectBinFile::MapNumber(std::int32_t n, mvkPassport* obj) {
  auto it = numberMap.find(n);
  if (it == numberMap.end())
    numberMap.emplace(n, obj);
  else if (!it->second)
    it->second = obj;
}

mvkPassport* ProjectBinFile::FindNumber(std::int32_t n) const {
  auto it = numberMap.find(n);
  return it == numberMap.end() ? nullptr : it->second;
}

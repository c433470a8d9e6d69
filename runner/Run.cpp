#include "runner/Run.h"

#include <cstring>

namespace velto::runner {

namespace {

class Writer {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
  void Number(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    out_.append(b, 8);
  }
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  bool U32(std::uint32_t* v) {
    if (in_.size() - at_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool I32(int* v) {
    std::uint32_t u = 0;
    if (!U32(&u)) return false;
    *v = static_cast<int>(u);
    return true;
  }
  bool Number(double* v) {
    if (in_.size() - at_ < 8) return false;
    std::memcpy(v, in_.data() + at_, 8);
    at_ += 8;
    return true;
  }
  bool Text(std::string* s) {
    std::uint32_t n = 0;
    if (!U32(&n) || in_.size() - at_ < n) return false;
    s->assign(in_, at_, n);
    at_ += n;
    return true;
  }
  // A count of items of at least `least` bytes each that the rest of the form can hold.
  bool Count(std::uint32_t* n, std::size_t least) { return U32(n) && *n <= (in_.size() - at_) / least; }
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  const std::string& in_;
  std::size_t at_ = 0;
};

}  // namespace

std::string EncodeSpec(const RunSpec& spec) {
  Writer w;
  w.Text(spec.project);
  w.Text(spec.command);
  w.U32(static_cast<std::uint32_t>(spec.values.size()));
  for (const auto& [name, value] : spec.values) {
    w.Text(name);
    w.Number(value);
  }
  w.U32(static_cast<std::uint32_t>(spec.sensors.size()));
  for (const std::string& s : spec.sensors) w.Text(s);
  return w.Take();
}

bool DecodeSpec(const std::string& bytes, RunSpec* spec) {
  Reader r(bytes);
  RunSpec s;
  std::uint32_t n = 0;
  if (!r.Text(&s.project) || !r.Text(&s.command) || !r.Count(&n, 12)) return false;
  s.values.resize(n);
  for (auto& [name, value] : s.values)
    if (!r.Text(&name) || !r.Number(&value)) return false;
  if (!r.Count(&n, 4)) return false;
  s.sensors.resize(n);
  for (std::string& name : s.sensors)
    if (!r.Text(&name)) return false;
  if (!r.AtEnd()) return false;
  *spec = std::move(s);
  return true;
}

std::string EncodeResult(const RunResult& result) {
  Writer w;
  w.I32(result.code);
  w.Text(result.message);
  w.U32(static_cast<std::uint32_t>(result.outputs.size()));
  for (double v : result.outputs) w.Number(v);
  w.U32(static_cast<std::uint32_t>(result.files.size()));
  for (const OutputFile& f : result.files) {
    w.Text(f.name);
    w.Text(f.content);
  }
  w.I32(result.attempts);
  w.I32(result.signal);
  return w.Take();
}

bool DecodeResult(const std::string& bytes, RunResult* result) {
  Reader r(bytes);
  RunResult out;
  std::uint32_t n = 0;
  if (!r.I32(&out.code) || !r.Text(&out.message) || !r.Count(&n, 8)) return false;
  out.outputs.resize(n);
  for (double& v : out.outputs)
    if (!r.Number(&v)) return false;
  if (!r.Count(&n, 8)) return false;
  out.files.resize(n);
  for (OutputFile& f : out.files)
    if (!r.Text(&f.name) || !r.Text(&f.content)) return false;
  if (!r.I32(&out.attempts) || !r.I32(&out.signal) || !r.AtEnd()) return false;
  *result = std::move(out);
  return true;
}

}  // namespace velto::runner

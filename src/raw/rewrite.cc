#include "raw/rewrite.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "raw/layout.h"
#include "util/error.h"
#include "util/file.h"
#include "util/file_identity.h"
#include "util/file_kind.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::raw {

namespace fs = std::filesystem;

namespace {

// Sample numbers above this are cut to it before any arithmetic. No block holds more than 2^31
// samples and a rate divisor is at most 255, so the cut never changes a result, and the byte
// counts derived from sample numbers stay far from overflow.
constexpr std::uint64_t kSampleCap = std::uint64_t{1} << 40;
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

std::string Name(const fs::path& p) {
  return PathToUtf8(p);
}

// A failed read of `file` at `offset`, with the system's reason when it gave one (errno is
// cleared before the read).
std::string ReadError(const RandomAccessFile& file, std::uint64_t offset) {
  const int err = errno;
  return Name(file.path()) + ": read error at byte " + std::to_string(offset) + ": " +
         (err != 0 ? std::strerror(err) : "the file ended there (it changed while it was read)");
}

// Checks a decoded main header's type and version: kRewriteNotRawd or kRewriteBadVersion.
Result<void> CheckHeader(const fs::path& path, const MainHeader& h) {
  if (h.filetype != kFileTypeRawd)
    return Fail(kRewriteNotRawd, Name(path) + ": the file type at byte 0 is \"" +
                                     BytesToUtf8(h.filetype) +
                                     "\", not \"RAWD\": not a RAW recording");
  if (!IsValidFormat(h.version))
    return Fail(kRewriteBadVersion, Name(path) + ": the version at byte 4 is " +
                                        std::to_string(h.version) +
                                        ", not one of 104, 106, 108, 110");
  return {};
}

// Reads the record at `offset` of `file` into *out. An error only when the read itself fails: a
// record that runs past the end of the file is *found false, for the caller to note.
template <typename Record>
Result<void> ReadSourceRecord(const RandomAccessFile& file, std::uint64_t offset, Record* out,
                              std::uint64_t size, int code, bool* found) {
  *found = offset <= file.size() && file.size() - offset >= size;
  if (!*found) return {};
  errno = 0;
  if (ReadRecord(file, offset, out)) return {};
  return Fail(code, ReadError(file, offset));
}

std::string TooShort(const fs::path& path, std::uint64_t size) {
  return Name(path) + ": the file is " + std::to_string(size) +
         " bytes long, shorter than the 270-byte main header";
}

// The last `n` characters of UTF-8 text `s`.
std::string LastChars(const std::string& s, std::size_t n) {
  std::size_t at = s.size();
  for (std::size_t seen = 0; at > 0 && seen < n;) {
    --at;
    if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) ++seen;
  }
  return s.substr(at);
}

std::string SourcePathText(const fs::path& p) {
  const std::u8string u8 = p.u8string();
  return BytesToUtf8(std::string(u8.begin(), u8.end()));
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// Adds a note of CopyForStudyPool: its code becomes the last, its line follows the others.
void AddNote(StudyPoolNotes* notes, int code, const std::string& line) {
  notes->last = code;
  if (!notes->lines.empty()) notes->lines += '\n';
  notes->lines += line;
}

}  // namespace

std::string_view RewriteCodeText(int code) {
  switch (code) {
    case kRewriteDone:
      return "done";
    case kRewriteCannotOpen:
      return "the file cannot be opened";
    case kRewriteCannotReadHeader:
      return "the main header cannot be read";
    case kRewriteCannotDecodeHeader:
      return "the main header cannot be decoded";
    case kRewriteNotRawd:
      return "not a RAW recording";
    case kRewriteBadVersion:
      return "unsupported RAW version";
    case kRewriteCannotWrite:
      return "the file cannot be written";
    case kRewriteBadRange:
      return "the sample range starts after its end";
    case kRewriteReadFailed:
      return "the source cannot be read";
    case kRewriteBlockUnreadable:
      return "a channel's first data block header cannot be read";
    case kRewriteBlockEmpty:
      return "a channel's first data block has size 0";
    case kRewriteNoRateDivisor:
      return "a channel has rate divisor 0";
  }
  return "unknown result";
}

Result<void> RewriteClient(const fs::path& filename, std::string_view id,
                           std::string_view fullname) {
  if (auto regular = CheckRegularFile(filename); !regular)
    return Fail(kRewriteCannotOpen, regular.error().message);
  std::unique_ptr<std::FILE, FileCloser> f(OpenFile(filename, "r+b"));
  if (f == nullptr)
    return Fail(kRewriteCannotOpen,
                Name(filename) + ": cannot open for reading and writing: " + std::strerror(errno));

  std::array<std::uint8_t, hgfmt::kSize> buf{};
  const std::size_t got = std::fread(buf.data(), 1, buf.size(), f.get());
  if (got < buf.size() && std::ferror(f.get()))
    return Fail(kRewriteCannotReadHeader,
                Name(filename) + ": reading the main header failed: " + std::strerror(errno));
  MainHeader h;
  if (got < buf.size() || !DecodeMainHeader(buf, &h))
    return Fail(kRewriteCannotDecodeHeader, TooShort(filename, got));
  if (auto checked = CheckHeader(filename, h); !checked) return checked;

  h.clientcode = Utf8ToLatin1(id);
  h.clientname = Utf8ToLatin1(fullname);
  Bytes out;
  EncodeMainHeader(h, &out);
  if (std::fseek(f.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(out.data(), 1, out.size(), f.get()) != out.size())
    return Fail(kRewriteCannotWrite,
                Name(filename) + ": writing the main header failed: " + std::strerror(errno));
  if (!FlushToDisk(f.get()))
    return Fail(
        kRewriteCannotWrite,
        Name(filename) + ": flushing the main header to the disk failed: " + std::strerror(errno));
  // The header is on the disk: a failed close tells nothing more about it.
  (void)std::fclose(f.release());
  return {};
}

namespace {

// Reads and checks the main header of the source `src` (at `path`): a RAW recording of a known
// version.
Result<MainHeader> ReadSourceHeader(const RandomAccessFile& src, const fs::path& path) {
  if (src.size() < hgfmt::kSize)
    return Fail(kRewriteCannotDecodeHeader, TooShort(path, src.size()));
  // The size is checked above, so a failure here is a failed read.
  MainHeader h;
  errno = 0;
  if (!ReadRecord(src, 0, &h)) return Fail(kRewriteCannotReadHeader, ReadError(src, 0));
  if (auto checked = CheckHeader(path, h); !checked) return Fail(checked.error());
  return h;
}

// Refuses a range that starts after its end and a copy onto its own source.
Result<void> CheckCopyRequest(const fs::path& newpath, const fs::path& oldpath,
                              std::optional<std::uint64_t> start_sample, std::uint64_t end_sample) {
  if (start_sample && *start_sample > end_sample)
    return Fail(kRewriteBadRange, "the sample range " + std::to_string(*start_sample) + ".." +
                                      std::to_string(end_sample) + " starts after its end");
  if (SameFile(newpath, oldpath))
    return Fail(kRewriteCannotWrite,
                Name(newpath) + ": is the source recording itself; the copy needs another name");
  return {};
}

std::unexpected<Error> WriteFailed(const AtomicFileWriter& out) {
  return Fail(kRewriteCannotWrite, out.failure().message);
}

// Appends the whole of `src` to `out`, a chunk at a time.
Result<void> CopyWhole(const RandomAccessFile& src, AtomicFileWriter& out) {
  Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, src.size())));
  for (std::uint64_t at = 0; at < src.size();) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), src.size() - at));
    const std::span<std::uint8_t> part(chunk.data(), n);
    errno = 0;
    if (!src.ReadAt(at, part)) return Fail(kRewriteReadFailed, ReadError(src, at));
    if (!out.Append(part)) return WriteFailed(out);
    at += n;
  }
  return {};
}

// Writes `h` with the study-pool stamp over the main header of `out`: the study-pool client code
// and, as client name, the end of the source path `oldpath`.
Result<void> StampStudyPool(MainHeader h, const fs::path& oldpath, AtomicFileWriter& out) {
  h.clientcode = std::string(kStudyPoolCode);
  h.clientname = Utf8ToLatin1(LastChars(SourcePathText(oldpath), kSourcePathChars));
  Bytes head;
  EncodeMainHeader(h, &head);
  if (!out.WriteAt(0, head)) return WriteFailed(out);
  return {};
}

// The trim of a study-pool copy: the source it reads the headers from, the copy it writes them
// to, and the range kept.
struct Trim {
  const RandomAccessFile& src;
  AtomicFileWriter& out;
  std::string source_name;
  std::uint64_t first;   // the first sample kept, in the recording's clock
  std::uint64_t wanted;  // the bytes of the samples kept at rate divisor 1
};

// Where a trimmed first data block starts and how many sample bytes it keeps.
struct KeptBytes {
  std::uint64_t shift;  // from the block's header as it stands in the source
  std::uint64_t size;
};

// The bytes a channel with rate divisor `d` keeps of its first data block `block` at byte `f`:
// the range, cut to the samples the block really holds (within its stated size, within the file,
// and addressable by a 32-bit offset).
KeptBytes KeptOfBlock(const Trim& t, const DataBlockHeader& block, std::uint64_t f,
                      std::uint64_t d) {
  std::uint64_t size = (t.wanted / d) & ~std::uint64_t{1};
  std::uint64_t shift = (t.first * 2 / d) & ~std::uint64_t{1};
  const std::uint64_t in_block = block.size > hdbfmt::kSize ? block.size - hdbfmt::kSize : 0;
  const std::uint64_t in_file = t.src.size() - f - hdbfmt::kSize;
  const std::uint64_t avail =
      std::min({in_block, in_file, std::uint64_t{UINT32_MAX} - f}) & ~std::uint64_t{1};
  shift = std::min(shift, avail);
  size = std::min(size, avail - shift);
  return {shift, size};
}

// Trims the channel `who` whose header `chan` stands at byte `at`: its first data block header
// moves past the samples before the range and states the size of the samples kept, and the
// channel header points at it. A channel that cannot be trimmed is noted and left as it is.
Result<void> TrimChannel(const Trim& t, const std::string& who, std::uint64_t at,
                         ChannelHeader chan, StudyPoolNotes* notes) {
  const std::uint64_t f = chan.first_block;
  if (f == 0) return {};
  DataBlockHeader block;
  bool found = false;
  if (auto read = ReadSourceRecord(t.src, f, &block, hdbfmt::kSize, kRewriteReadFailed, &found);
      !read)
    return read;
  if (!found) {
    AddNote(notes, kRewriteBlockUnreadable,
            who + ": its first data block header at byte " + std::to_string(f) +
                " runs past the end of the file (" + std::to_string(t.src.size()) +
                " bytes); left untrimmed");
    return {};
  }
  if (block.size == 0) {
    AddNote(notes, kRewriteBlockEmpty,
            who + ": its first data block at byte " + std::to_string(f) +
                " has size 0; left untrimmed");
    return {};
  }
  if (chan.rate_divisor == 0) {
    AddNote(notes, kRewriteNoRateDivisor,
            who + ": rate divisor 0 in its channel header at byte " +
                std::to_string(at + hchanfmt::kRateDivisor.offset) + "; left untrimmed");
    return {};
  }
  const KeptBytes kept = KeptOfBlock(t, block, f, chan.rate_divisor);
  block.size = static_cast<std::uint32_t>(kept.size + hdbfmt::kSize);
  chan.first_block = static_cast<std::uint32_t>(f + kept.shift);
  Bytes rec;
  EncodeDataBlockHeader(block, &rec);
  if (!t.out.WriteAt(f + kept.shift, rec)) return WriteFailed(t.out);
  rec.clear();
  EncodeChannelHeader(chan, &rec);
  if (!t.out.WriteAt(at, rec)) return WriteFailed(t.out);
  return {};
}

// Trims every channel of the recording with main header `h`, in order. A channel header that
// runs past the end of the file is noted and ends the trim: later ones lie further on.
Result<void> TrimChannels(const Trim& t, const MainHeader& h, StudyPoolNotes* notes) {
  const std::uint64_t table = ChannelTableOffset(h.version);
  for (std::uint32_t c = 0; c < h.numberchannels; ++c) {
    const std::string who = t.source_name + ": channel " + std::to_string(c);
    const std::uint64_t at = table + std::uint64_t{hchanfmt::kSize} * c;
    ChannelHeader chan;
    bool found = false;
    if (auto read = ReadSourceRecord(t.src, at, &chan, hchanfmt::kSize, kRewriteReadFailed, &found);
        !read)
      return read;
    if (!found) {
      AddNote(notes, kRewriteBlockUnreadable,
              who + ": its channel header at byte " + std::to_string(at) +
                  " runs past the end of the file");
      return {};
    }
    if (auto trimmed = TrimChannel(t, who, at, chan, notes); !trimmed) return trimmed;
  }
  return {};
}

}  // namespace

Result<StudyPoolNotes> CopyForStudyPool(const fs::path& newpath, const fs::path& oldpath,
                                        std::optional<std::uint64_t> start_sample,
                                        std::uint64_t end_sample, Existing existing) {
  auto src = RandomAccessFile::Open(oldpath);
  if (!src) return Fail(kRewriteCannotOpen, src.error().message);
  Result<MainHeader> h = ReadSourceHeader(*src, oldpath);
  if (!h) return Fail(h.error());
  if (auto ok = CheckCopyRequest(newpath, oldpath, start_sample, end_sample); !ok)
    return Fail(ok.error());

  // The copy, whole, into a temporary file, then stamped and trimmed there.
  auto out = AtomicFileWriter::Create(newpath, existing);
  if (!out) return Fail(kRewriteCannotWrite, out.error().message);
  if (auto copied = CopyWhole(*src, *out); !copied) return Fail(copied.error());
  if (auto stamped = StampStudyPool(*h, oldpath, *out); !stamped) return Fail(stamped.error());
  StudyPoolNotes notes;
  if (start_sample) {
    const std::uint64_t first = std::min(*start_sample, kSampleCap);
    const std::uint64_t last = std::min(end_sample, kSampleCap);
    const Trim trim{*src, *out, Name(oldpath), first, (last - first + 1) * 2};
    if (auto trimmed = TrimChannels(trim, *h, &notes); !trimmed) return Fail(trimmed.error());
  }
  if (auto done = out->Commit(); !done) return Fail(kRewriteCannotWrite, done.error().message);
  return notes;
}

}  // namespace corvane::raw

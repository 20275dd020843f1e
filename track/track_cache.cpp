/*
 * Keeps a binary copy of a track's points beside the track text, so that a load takes the copied
 * points instead of reading those lines again. track_cache_load first tries load_copy, which takes
 * the copy only when its header, its sums and a sampled digest of the track's covered bytes still
 * match the file. It then reads the text from where the copy ended through track_list_load_lines,
 * and fills a TrackCacheNote with what a new copy would hold. track_cache_store writes that copy
 * later from the note, and only while the list's generation is unchanged. A copy is a Header, then
 * the TripStats bytes when present, then the points as zigzag varint differences of their bit
 * patterns, then an 8-byte sum of those point bytes, and nothing after it.
 */
#include "track_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "track_budget.h"

namespace {

// The first bytes of every copy; a file that starts otherwise is not taken.
constexpr char kMagic[8] = {'S', 'V', 'T', 'C', 'A', 'C', 'H', 'E'};
// Renewed whenever the layout or the meaning of the copy changes.
constexpr uint32_t kVersion = 1;
// The build's layout of what is copied as bytes: a copy made by another
// build (a desktop reading the card) is not taken.
constexpr uint32_t kAbi = static_cast<uint32_t>(sizeof(TripStats)) |
                          static_cast<uint32_t>(sizeof(long)) << 16 |
                          static_cast<uint32_t>(alignof(long long)) << 24;

// A copy is checked against the track by sampling, not by reading it whole: the first and last
// kEdgeBytes of the covered bytes, plus kSampleBytes every kSampleEvery (see sample_digest).
constexpr long long kEdgeBytes = 4096;
constexpr long long kSampleEvery = 256 * 1024;
constexpr long long kSampleBytes = 512;
// Points are read and written through one buffer of this size. kMaxPointBytes is the room kept
// free in it so that one point's encoding always fits.
constexpr size_t kChunk = 64 * 1024;
// A point's longest encoding: two 64-bit and one 32-bit varint.
constexpr size_t kMaxPointBytes = 10 + 10 + 5;

// The copy's first bytes, read and written as raw memory. size and the mtime fields are the track
// file's at load. covered is how many of its bytes the points come from, and samples is their
// digest. points and payload_bytes give the point count and the encoded length that follow.
// days_last is RecordedDays::last after those lines, and settled says whether the file was old
// enough when it was loaded.
struct Header {
  char magic[8];
  uint32_t version;
  uint32_t abi;
  uint32_t lines;
  uint32_t has_trip;
  int64_t size;
  int64_t mtime_s;
  int64_t mtime_ns;
  int64_t covered;
  uint64_t samples;
  int64_t points;
  int64_t payload_bytes;
  int32_t days_last;
  uint32_t settled;
  uint64_t header_sum;  // of the bytes above and the figures after the header
};

// A 32-bit FNV-1a over words, with a partial word carried between calls:
// the same sum however the bytes are split. Four bytes cost a multiply,
// which the device's ARM9 does in a few cycles.
class Checksum {
 public:
  // Completes a word carried from an earlier call first, then mixes whole words straight from the
  // input, and carries the last zero to three bytes in word_. Adding 3 bytes and then 5 therefore
  // groups the bytes into the same two four-byte words as adding all 8 at once.
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0 && carried_ != 0) {
      word_ |= static_cast<uint32_t>(*p++) << (8 * carried_);
      --n;
      if (++carried_ == 4) mix();
    }
    for (; n >= 4; n -= 4, p += 4) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      hash_ = (hash_ ^ w) * 16777619u;
      length_ += 4;
    }
    while (n-- > 0) {
      word_ |= static_cast<uint32_t>(*p++) << (8 * carried_);
      if (++carried_ == 4) mix();
    }
  }
  // Folds in any partial word without changing the state, so the value can be taken midway. The
  // high 32 bits are the hash and the low 32 the number of bytes added, so inputs that differ only
  // by trailing zero bytes still differ.
  uint64_t value() const {
    uint32_t h = hash_;
    if (carried_ != 0) h = (h ^ word_) * 16777619u;
    return static_cast<uint64_t>(h) << 32 | static_cast<uint32_t>(length_ + carried_);
  }

 private:
  // A full word resets the carry, so the next byte starts a new word at bit 0.
  void mix() {
    hash_ = (hash_ ^ word_) * 16777619u;
    length_ += 4;
    word_ = 0;
    carried_ = 0;
  }
  uint32_t hash_ = 2166136261u;
  uint32_t word_ = 0;
  int carried_ = 0;
  uint32_t length_ = 0;
};

// Reads exactly n bytes at offset without moving the descriptor's position, retrying after
// signals. It returns false on an error or when the file ends first.
bool read_at(int fd, void* to, size_t n, long long offset) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    const ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

// Reads up to n bytes; fewer only at the end of the file.
ssize_t read_full(int fd, void* to, size_t n) {
  auto* p = static_cast<char*>(to);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Writes all n bytes, retrying after signals; a write that returns 0 counts as a failure, so the
// loop cannot spin.
bool write_full(int fd, const void* from, size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    const ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The digest of the samples of the first covered bytes of the track:
// the first and the last kEdgeBytes and kSampleBytes every kSampleEvery.
bool sample_digest(int fd, long long covered, uint64_t* digest) {
  Checksum sum;
  // covered enters the sum first, so copies of different lengths differ even when their sampled
  // bytes agree.
  sum.add(&covered, sizeof covered);
  char buffer[kEdgeBytes];
  auto take = [&](long long from, long long n) {
    if (!read_at(fd, buffer, static_cast<size_t>(n), from)) return false;
    sum.add(buffer, static_cast<size_t>(n));
    return true;
  };
  // A track shorter than kEdgeBytes is taken whole here, and then the loop and the tail take
  // nothing. For covered 3000, head is 3000, the loop test 262144 + 512 <= -1096 fails, and
  // covered > head is false.
  const long long head = covered < kEdgeBytes ? covered : kEdgeBytes;
  if (!take(0, head)) return false;
  // Samples stop short of the tail window. For covered 1,000,000 they are taken at 262144, 524288
  // and 786432 (786432 + 512 <= 995904), and the tail then reads from 995904 to 1,000,000.
  for (long long at = kSampleEvery; at + kSampleBytes <= covered - kEdgeBytes; at += kSampleEvery) {
    if (!take(at, kSampleBytes)) return false;
  }
  if (covered > head) {
    // The tail starts no earlier than the head's end, so no byte is summed twice, and each read is
    // at most kEdgeBytes, the buffer's size.
    const long long from = covered - kEdgeBytes > head ? covered - kEdgeBytes : head;
    if (!take(from, covered - from)) return false;
  }
  *digest = sum.value();
  return true;
}

// Zigzag maps a signed difference held in an unsigned word to a small number when its magnitude is
// small: 1 becomes 2 and -1 (all bits set) becomes 1, so the varint stays short.
inline uint64_t zigzag64(uint64_t v) {
  return (v << 1) ^ static_cast<uint64_t>(-static_cast<int64_t>(v >> 63));
}
// The inverses: an odd number is a negative difference, so 1 goes back to all bits set and 2 goes
// back to 1.
inline uint64_t unzigzag64(uint64_t v) { return (v >> 1) ^ (0 - (v & 1)); }
inline uint32_t zigzag32(uint32_t v) { return (v << 1) ^ (0u - (v >> 31)); }
inline uint32_t unzigzag32(uint32_t v) { return (v >> 1) ^ (0u - (v & 1)); }

// Seven bits per byte, lowest first, with the high bit set on every byte but the last. 300 is
// written as 0xAC 0x02. A 64-bit value takes at most ten bytes and a 32-bit one five.
inline unsigned char* put_varint(unsigned char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return p;
}

// Read in 32-bit words (the device has no 64-bit shifts): bits 0-27 and
// 28-55, and the rest only for the rare difference that needs them.
// Bytes 9 and 10 of a varint whose first eight gave low and high.
const unsigned char* get_varint_tail(const unsigned char* p, uint32_t low, uint32_t high,
                                     uint64_t* out) {
  // Byte 9 holds bits 56-62. Byte 10, when present, may hold only bit 63, so any larger value is
  // refused because it would overflow 64 bits.
  uint32_t b = *p++;
  uint64_t top = b & 0x7f;
  if (b >= 0x80) {
    b = *p++;
    if (b > 1) return nullptr;
    top |= static_cast<uint64_t>(b) << 7;
  }
  *out = low | static_cast<uint64_t>(high) << 28 | top << 56;
  return p;
}

inline const unsigned char* get_varint(const unsigned char* p, const unsigned char* end,
                                       uint64_t* out) {
  // With ten bytes left no varint can run past end, so this path reads without bounds checks and
  // builds bits 0-27 and 28-55 in 32-bit words.
  if (end - p >= 10) {
    uint32_t b = *p++;
    uint32_t low = b & 0x7f;
    if (b < 0x80) return *out = low, p;
    low |= ((b = *p++) & 0x7f) << 7;
    if (b < 0x80) return *out = low, p;
    low |= ((b = *p++) & 0x7f) << 14;
    if (b < 0x80) return *out = low, p;
    low |= ((b = *p++) & 0x7f) << 21;
    if (b < 0x80) return *out = low, p;
    uint32_t high = (b = *p++) & 0x7f;
    if (b >= 0x80) {
      high |= ((b = *p++) & 0x7f) << 7;
      if (b >= 0x80) {
        high |= ((b = *p++) & 0x7f) << 14;
        if (b >= 0x80) {
          high |= ((b = *p++) & 0x7f) << 21;
          if (b >= 0x80) return get_varint_tail(p, low, high, out);
        }
      }
    }
    *out = low | static_cast<uint64_t>(high) << 28;
    return p;
  }
  // Near the end of the buffer each byte is checked against end. A varint cut off by end, or one
  // still continuing after ten bytes, gives null.
  uint32_t low = 0;
  for (int shift = 0; shift < 28; shift += 7) {
    if (p == end) return nullptr;
    const uint32_t b = *p++;
    low |= (b & 0x7f) << shift;
    if (b < 0x80) {
      *out = low;
      return p;
    }
  }
  uint64_t v = low;
  for (int shift = 28; shift < 64; shift += 7) {
    if (p == end) return nullptr;
    const uint64_t b = *p++;
    v |= (b & 0x7f) << shift;
    if (b < 0x80) {
      *out = v;
      return p;
    }
  }
  return nullptr;
}

inline uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
inline uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Empties a list that took some of a copy's points before the copy failed
// its check, budget included, so that the text starts it afresh.
void start_list_over(TrackList* list) {
  // Cutting at null empties the list, reuses its storage and renews its generation. has_points 0
  // makes the next point set fresh bounds instead of widening those of the discarded points.
  track_list_cut_after(list, nullptr);
  list->has_points = 0;
  // The budget's counts are reset but its limit is kept, so the text's points are thinned as if
  // this list had taken none before.
  if (list->budget != nullptr) {
    const long limit = list->budget->limit;
    *list->budget = TrackBudget{};
    list->budget->limit = limit;
  }
}

// The copy's points into list, and its figures and date; false (list as it
// came) when it is not a copy of this file's present bytes.
bool load_copy(TrackList* list, int track_fd, const struct stat& st, const char* cache_path,
               TrackLines lines, TrackCacheNote* note, TripStats* trip_out, int* days_out) {
  const int fd = open(cache_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // ok stays false at every break of the do-while below; buffer and fd are released once, after
  // it.
  bool ok = false;
  unsigned char* buffer = nullptr;
  do {
    Header h;
    if (read_full(fd, &h, sizeof h) != static_cast<ssize_t>(sizeof h)) break;
    // A copy of another layout, version, build or line rule is not taken, nor one with a has_trip
    // other than 0 or 1.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
        h.abi != kAbi || h.lines != static_cast<uint32_t>(lines) || h.has_trip > 1) {
      break;
    }
    TripStats trip{};
    if (h.has_trip != 0 && read_full(fd, &trip, sizeof trip) != static_cast<ssize_t>(sizeof trip)) {
      break;
    }
    // The sum covers the header up to header_sum and then the trip figures, in the order the store
    // added them.
    Checksum header_sum;
    header_sum.add(&h, offsetof(Header, header_sum));
    if (h.has_trip != 0) header_sum.add(&trip, sizeof trip);
    if (header_sum.value() != h.header_sum) break;
    // A copy with figures serves only a caller that wants figures, and a copy without them only a
    // caller that does not.
    if ((trip_out != nullptr) != (h.has_trip != 0)) break;
    if (h.covered < 0 || h.points < 0 || h.payload_bytes < 0) break;
    const long long size = static_cast<long long>(st.st_size);
    // kWholeOnly tracks only grow, so a longer file still holds the copied bytes. Other tracks
    // must be unchanged since a store of a settled file: same size and same modification time.
    if (lines == TrackLines::kWholeOnly) {
      // Appends only: the lines copied must still be there.
      if (size < h.covered) break;
    } else if (h.settled == 0 || size != h.size || st.st_mtim.tv_sec != h.mtime_s ||
               st.st_mtim.tv_nsec != h.mtime_ns) {
      break;
    }
    uint64_t digest = 0;
    // In both cases the sampled bytes of the covered part must match the digest taken when the
    // copy was made.
    if (!sample_digest(track_fd, h.covered, &digest) || digest != h.samples) break;

    // The points, streamed through one chunk.
    buffer = static_cast<unsigned char*>(std::malloc(kChunk));
    if (buffer == nullptr) break;
    Checksum payload_sum;
    long long payload_left = h.payload_bytes;
    size_t have = 0;
    size_t pos = 0;
    uint64_t lon = 0, lat = 0;
    uint32_t alt = 0;
    bool broken = false;
    for (int64_t i = 0; i < h.points; ++i) {
      // Refills when fewer bytes than the longest point remain and payload is left. The unread
      // rest moves to the front, then at most the remaining payload is read, so reads never pass
      // into the trailer.
      if (have - pos < kMaxPointBytes && payload_left > 0) {
        std::memmove(buffer, buffer + pos, have - pos);
        have -= pos;
        pos = 0;
        size_t want = kChunk - have;
        if (static_cast<long long>(want) > payload_left) want = static_cast<size_t>(payload_left);
        const ssize_t r = read_full(fd, buffer + have, want);
        if (r != static_cast<ssize_t>(want)) {
          broken = true;
          break;
        }
        payload_sum.add(buffer + have, want);
        have += want;
        payload_left -= static_cast<long long>(want);
      }
      const unsigned char* p = buffer + pos;
      const unsigned char* const end = buffer + have;
      // Each point is three varints: its longitude, latitude and altitude bit patterns less the
      // previous point's. An altitude difference beyond 32 bits cannot come from a store, so it
      // breaks the copy.
      uint64_t d_lon, d_lat, d_alt;
      if ((p = get_varint(p, end, &d_lon)) == nullptr || (p = get_varint(p, end, &d_lat)) == nullptr ||
          (p = get_varint(p, end, &d_alt)) == nullptr || d_alt > 0xffffffffu) {
        broken = true;
        break;
      }
      pos = static_cast<size_t>(p - buffer);
      // The sums wrap modulo 2^64 and 2^32, undoing the store's wrapping subtraction. The first
      // point's differences are from zero, so they are its bits themselves.
      lon += unzigzag64(d_lon);
      lat += unzigzag64(d_lat);
      alt += unzigzag32(static_cast<uint32_t>(d_alt));
      double x, y;
      float a;
      std::memcpy(&x, &lon, sizeof x);
      std::memcpy(&y, &lat, sizeof y);
      std::memcpy(&a, &alt, sizeof a);
      // Appended as the loader appends, so the bounds and the budget see every copied point.
      track_list_append(list, x, y, a);
    }
    // The points must use up exactly the announced payload. The trailer must then equal the sum of
    // the payload bytes read, and the file must end right after it.
    if (!broken && (pos != have || payload_left != 0)) broken = true;
    uint64_t trailer = 0;
    if (!broken && (read_full(fd, &trailer, sizeof trailer) != static_cast<ssize_t>(sizeof trailer) ||
                    trailer != payload_sum.value())) {
      broken = true;
    }
    char extra;
    if (!broken && read_full(fd, &extra, 1) != 0) broken = true;
    // Points already appended are discarded, so the text load starts from an empty list with a
    // fresh budget. The trip and days outputs are untouched, since they are written only on
    // success.
    if (broken) {
      start_list_over(list);
      break;
    }
    // covered tells track_cache_load where in the text to resume.
    note->points = static_cast<long>(h.points);
    note->covered = h.covered;
    note->samples = h.samples;
    if (trip_out != nullptr) *trip_out = trip;
    *days_out = h.days_last;
    ok = true;
  } while (false);
  std::free(buffer);
  close(fd);
  return ok;
}

}  // namespace

// Resets note, trip and follower first, so every early return leaves them empty. A track that does
// not open or stat leaves the list as it came.
void track_cache_load(TrackList* list, const char* path, const char* cache_path,
                      TrackLines lines, TrackFollower* follower, TripStats* trip,
                      TrackCacheNote* note, CacheMiss miss) {
  *note = TrackCacheNote{};
  note->lines = lines;
  if (trip != nullptr) *trip = TripStats{};
  if (follower != nullptr) *follower = TrackFollower{};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  // Only a list with no points yet can take a copy or later be stored, because a copy stands for a
  // whole list from the file's start.
  const bool fresh_list = list != nullptr && list->head == nullptr && list->has_points == 0;
  RecordedDays days;
  if (fresh_list && cache_path != nullptr &&
      load_copy(list, fd, st, cache_path, lines, note, trip, &days.last)) {
    note->used = true;
  }
  // Without a copy the text is read from byte 0. kLeaveEmpty stops here instead and leaves the
  // list as it came.
  if (!note->used) {
    note->points = 0;
    note->covered = 0;
    if (miss == CacheMiss::kLeaveEmpty) {
      close(fd);
      return;
    }
  }
  long long taken = 0;
  long whole_points = -1;
  // whole_points stays -1 when the seek fails. That also counts as thinned below, so it blocks a
  // store.
  if (lseek(fd, static_cast<off_t>(note->covered), SEEK_SET) == static_cast<off_t>(note->covered)) {
    const long long before = note->covered;
    taken = track_list_load_lines(list, trip, fd, lines, days, &whole_points);
    // text_bytes counts every byte read, a last line without its newline included, while taken
    // counts whole lines only.
    note->text_bytes = lseek(fd, 0, SEEK_CUR) - before;
  }
  // The follower resumes after the whole lines, with the same days state and file identity, so
  // track_trip_follow neither counts these records again nor takes the file for another one.
  if (follower != nullptr) {
    follower->offset = note->covered + taken;
    follower->days = days;
    follower->device = static_cast<unsigned long long>(st.st_dev);
    follower->inode = static_cast<unsigned long long>(st.st_ino);
  }
  close(fd);

  // What a new copy would hold.
  const bool thinned = whole_points < 0;
  // A new copy's points are those of the copy plus those of the whole lines. A last partial line's
  // point is in the list but not counted, so a store writes only up to before it.
  note->points += whole_points;
  note->covered += taken;
  note->generation = list != nullptr ? list->generation : 0;
  note->size = static_cast<long long>(st.st_size);
  note->mtime_s = static_cast<long long>(st.st_mtim.tv_sec);
  note->mtime_ns = static_cast<long>(st.st_mtim.tv_nsec);
  // settled means the file's modification time is at least kTrackCacheSettleSeconds before now.
  note->settled = static_cast<long long>(std::time(nullptr)) >= note->mtime_s + kTrackCacheSettleSeconds;
  note->has_trip = trip != nullptr;
  if (trip != nullptr) note->trip = *trip;
  note->days_last = days.last;
  // A used copy is rewritten only when the text added more than kTrackCacheStaleTail bytes of
  // whole lines. A track that is not kWholeOnly is stored only once settled, because its copy must
  // match its size and mtime exactly.
  const bool worth = !note->used || taken > kTrackCacheStaleTail;
  const bool allowed = lines == TrackLines::kWholeOnly || note->settled;
  // A thinned list no longer holds every point from the file's start, so it is never stored; nor
  // is a copy that covers no bytes.
  note->store = fresh_list && cache_path != nullptr && !thinned && worth && allowed &&
                note->covered > 0;
  if (note->store) {
    // The samples are taken now, while the lines are those loaded.
    const int again = open(path, O_RDONLY | O_CLOEXEC);
    // A used copy's samples were taken over its old covered length, so the digest is taken anew
    // over the covered bytes of the file as it is now. Failing to read them cancels the store.
    note->store = again >= 0 && sample_digest(again, note->covered, &note->samples);
    if (again >= 0) close(again);
  }
}

bool track_cache_store(const TrackList* list, const TrackCacheNote& note, const char* cache_path) {
  // The generation changes when points of the list are cut or thinned. A list that only gained
  // points since the load still holds the noted points at its head.
  if (!note.store || list == nullptr || list->generation != note.generation) return false;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.abi = kAbi;
  h.lines = static_cast<uint32_t>(note.lines);
  h.has_trip = note.has_trip ? 1 : 0;
  h.size = note.size;
  h.mtime_s = note.mtime_s;
  h.mtime_ns = note.mtime_ns;
  h.covered = note.covered;
  h.samples = note.samples;
  h.points = note.points;
  h.days_last = note.days_last;
  h.settled = note.settled ? 1 : 0;

  // The payload's size first: the header says it, and is written first.
  unsigned char scratch[kMaxPointBytes];
  // A first pass encodes every point into scratch only to learn the payload length, which the
  // header states and which follows the header.
  long long payload = 0;
  {
    uint64_t lon = 0, lat = 0;
    uint32_t alt = 0;
    const TrackPoint* p = list->head;
    for (long i = 0; i < note.points; ++i, p = p->next) {
      // A list shorter than the note's point count gives no copy.
      if (p == nullptr) return false;
      const uint64_t x = bits_of(p->lon), y = bits_of(p->lat);
      const uint32_t a = bits_of(p->altitude);
      unsigned char* q = put_varint(scratch, zigzag64(x - lon));
      q = put_varint(q, zigzag64(y - lat));
      q = put_varint(q, zigzag32(a - alt));
      payload += q - scratch;
      lon = x, lat = y, alt = a;
    }
  }
  h.payload_bytes = payload;
  Checksum header_sum;
  header_sum.add(&h, offsetof(Header, header_sum));
  if (note.has_trip) header_sum.add(&note.trip, sizeof note.trip);
  h.header_sum = header_sum.value();

  // Written to a temporary beside the copy and renamed over it only after it was written and
  // synced. O_NOFOLLOW refuses a symbolic link in the temporary's place.
  const std::string temporary = std::string(cache_path) + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  auto* buffer = static_cast<unsigned char*>(std::malloc(kChunk));
  bool ok = buffer != nullptr && write_full(fd, &h, sizeof h) &&
            (!note.has_trip || write_full(fd, &note.trip, sizeof note.trip));
  Checksum payload_sum;
  size_t have = 0;
  uint64_t lon = 0, lat = 0;
  uint32_t alt = 0;
  const TrackPoint* p = list->head;
  for (long i = 0; ok && i < note.points; ++i, p = p->next) {
    // Flushes the buffer before a point that might not fit, summing exactly the bytes written, in
    // the order load_copy sums them when reading.
    if (have + kMaxPointBytes > kChunk) {
      payload_sum.add(buffer, have);
      ok = write_full(fd, buffer, have);
      have = 0;
    }
    const uint64_t x = bits_of(p->lon), y = bits_of(p->lat);
    const uint32_t a = bits_of(p->altitude);
    unsigned char* q = put_varint(buffer + have, zigzag64(x - lon));
    q = put_varint(q, zigzag64(y - lat));
    q = put_varint(q, zigzag32(a - alt));
    have = static_cast<size_t>(q - buffer);
    lon = x, lat = y, alt = a;
  }
  // The payload's last partial buffer goes out, then its sum as the trailer.
  if (ok) {
    payload_sum.add(buffer, have);
    const uint64_t trailer = payload_sum.value();
    ok = write_full(fd, buffer, have) && write_full(fd, &trailer, sizeof trailer);
  }
  std::free(buffer);
  // Syncs before the rename. close's result counts too, and the file is closed even after a
  // failure.
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), cache_path) == 0;
  // Any failure removes the temporary and leaves the old copy where it was.
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the card with the folder.
  std::string folder = cache_path;
  const std::size_t slash = folder.rfind('/');
  // The folder of cache_path: "/a/b.c" gives "/a", "/b.c" gives "/", and a bare name gives ".".
  folder = slash == std::string::npos ? "." : folder.substr(0, slash > 0 ? slash : 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // A failing folder sync is ignored, since the copy is already renamed into place.
    fsync(dir);
    close(dir);
  }
  return true;
}

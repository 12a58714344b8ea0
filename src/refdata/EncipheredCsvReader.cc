#include "refdata/EncipheredCsvReader.h"

#include <filesystem>
#include <system_error>

// The checksum library is used header-only, so the Windows DLL needs no
// library of its own for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tarrow {

struct EncipheredCsvReader::Digest {
  XXH3_state_t state;
};

EncipheredCsvReader::EncipheredCsvReader() = default;
EncipheredCsvReader::~EncipheredCsvReader() = default;

void EncipheredCsvReader::KeepDigest() {
  digest_ = std::make_unique<Digest>();
  XXH3_64bits_reset(&digest_->state);
}

uint64_t EncipheredCsvReader::checksum() const { return digest_ ? XXH3_64bits_digest(&digest_->state) : 0; }

bool EncipheredCsvReader::CanRead() const { return stream_.is_open() && !stream_.fail(); }

void EncipheredCsvReader::Fill() {
  stream_.read(reinterpret_cast<char*>(buffer_), kBlockSize);
  position_ = 0;
  available_ = static_cast<int32_t>(stream_.gcount());
  if (available_ <= 0) return;
  bytesRead_ += static_cast<uint64_t>(available_);
  if (digest_) XXH3_64bits_update(&digest_->state, buffer_, static_cast<size_t>(available_));
  cipher_.DecipherBuffer(buffer_, static_cast<size_t>(available_));
  lastByte_ = buffer_[available_ - 1];
}

bool EncipheredCsvReader::Open(const std::string& path, const std::string& passPhrase, const CsvFormat& format) {
  cipher_.SetKey(reinterpret_cast<const uint8_t*>(passPhrase.data()), passPhrase.size());
  // A FIFO would block the opening and a device such as /dev/zero never
  // ends: only a regular file (or a link to one) is a table.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  stream_.open(path, std::ios::in | std::ios::binary);
  format_ = format;
  position_ = 0;
  available_ = 0;
  if (!stream_.is_open() || !stream_) return false;
  if (format_.skipFirstLine == 0) return true;

  Fill();
  // Only the first block is searched: a longer header leaves its rest behind
  // as the first record.
  position_ = available_;
  for (int32_t i = 0; i < available_; ++i) {
    if (buffer_[i] == '\n') {
      position_ = i + 1;
      ++lines_;
      break;
    }
  }
  return true;
}

int32_t EncipheredCsvReader::ReadRecord() {
  fields_.clear();
  fields_.emplace_back();
  linesBeforeRecord_ = lines_;
  bool inQuotes = false;
  const uint8_t separator = static_cast<uint8_t>(format_.separator);
  const uint8_t quote = static_cast<uint8_t>(format_.quote);

  for (;;) {
    if (position_ >= available_ && CanRead()) Fill();

    // Ordinary bytes are appended in runs; only the three special bytes stop a run.
    while (position_ < available_) {
      int32_t runStart = position_;
      uint8_t byte = 0;
      while (position_ < available_) {
        byte = buffer_[position_];
        if (byte == quote || byte == separator || byte == '\n') break;
        ++position_;
      }
      if (position_ > runStart) {
        fields_.back().append(reinterpret_cast<const char*>(buffer_ + runStart),
                              static_cast<size_t>(position_ - runStart));
      }
      if (position_ == available_) break;

      ++position_;
      if (byte == quote) {
        inQuotes = !inQuotes;
      } else if (inQuotes) {
        if (byte == '\n') ++lines_;
        fields_.back().push_back(static_cast<char>(byte));
      } else if (byte == separator) {
        fields_.emplace_back();
      } else {
        ++lines_;
        return Finished(static_cast<int32_t>(fields_.size()));
      }
    }

    // A full block means the record may go on in the next one; the readable
    // check keeps a failed stream from spinning on a stale full block.
    if (available_ == kBlockSize && CanRead()) continue;
    exhausted_ = true;
    if (fields_.back().empty()) fields_.clear();
    return Finished(static_cast<int32_t>(fields_.size()));
  }
}

int32_t EncipheredCsvReader::Finished(int32_t count) {
  for (const std::string& field : fields_) {
    if (!field.empty()) {
      ++recordsWithData_;
      break;
    }
  }
  return count;
}

}  // namespace tarrow

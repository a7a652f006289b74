// SPDX-License-Identifier: Apache-2.0
// The input of a run read in place: a file mapped read-only instead of copied into
// memory, the guard that keeps a file shrinking under the mapping from killing the
// process, and the paging that gives mapped pages back behind a pass over the file.
//
// A read of a mapped page past the end of a file that shrank raises SIGBUS. While a
// run reads a guarded range, a SIGBUS inside it maps a page of zeros over the missing
// page and marks the range; the run then reads zeros there, and the entry routine
// replaces whatever it found by an I/O error saying the input changed. The handler is
// process-wide (signals are), so the guarded ranges live in one fixed table of slots;
// a signal outside them goes to the handler that was installed before ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limits.hpp"

namespace veltra {

// Gives the pages of a mapped input back to the system behind a sequential pass: the
// resident pages of a file mapping count towards the process's memory, so a pass over
// a 2 GiB file would otherwise hold 2 GiB. The data stays in the page cache; a later
// read maps it again. Does nothing for input that is not a mapping of ours (memory the
// caller owns must never be given back).
class InputPaging {
public:
    InputPaging() = default;  // no mapping: every call does nothing
    InputPaging(const std::uint8_t* base, std::uint64_t size);

    // A pass has read everything before `offset`: pages more than one step behind it
    // are given back, at most once per step of progress.
    void passed(std::uint64_t offset) const;
    // Gives back every page of the mapping (between stages).
    void release_all() const;

private:
    void release(std::uint64_t begin, std::uint64_t end) const;

    const std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    mutable std::uint64_t released_up_to_ = 0;  // the pass's last release point
};

// Registers `bytes` with the SIGBUS guard for its lifetime. A range that cannot be
// registered (every slot taken) is simply not guarded: `active()` says so.
class InputGuard {
public:
    explicit InputGuard(std::span<const std::uint8_t> bytes);
    ~InputGuard();
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    bool active() const { return slot_ >= 0; }
    // Whether a read inside the range faulted (its file shrank under the mapping).
    bool faulted() const;

private:
    int slot_ = -1;
};

// A file opened for one run. A regular file is mapped read-only (the bytes are read
// in place, on demand); a named pipe is read into memory up to the input limit (it
// cannot be mapped); a directory, a device or a socket is refused, without reading
// it. Opening never blocks: a named pipe with no writer reads as empty.
class InputFile {
public:
    // IoError for a file that cannot be opened or is not a file; PdfError
    // InputTooLarge for one above `limits.max_input_size`.
    static Result<InputFile> open(const std::string& path, const SafetyLimits& limits);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    std::span<const std::uint8_t> bytes() const;
    const InputPaging& paging() const { return paging_; }
    bool mapped() const { return mapping_ != nullptr; }

    // After a run over bytes(): the I/O error when the file changed meanwhile (it
    // shrank under the mapping, or its size or modification time moved), else none.
    // `faulted` is what the run's InputGuard saw.
    std::optional<IoError> changed(bool faulted) const;

private:
    InputFile() = default;
    void close();

    int fd_ = -1;
    void* mapping_ = nullptr;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> read_;  // a pipe's bytes
    bool from_pipe_ = false;
    std::int64_t mtime_seconds_ = 0;
    std::int64_t mtime_nanoseconds_ = 0;
    InputPaging paging_;
};

}  // namespace veltra

// SPDX-License-Identifier: Apache-2.0
#include "reader/input_file.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltra {

// ---------------------------------------------------------------------------------
// SIGBUS guard
//
// The one process-wide state of the library: a signal handler can only find the
// ranges it guards through static storage. The slots are lock-free so that the handler
// may read them at any moment; registration takes a slot with a compare-and-swap.

namespace {

struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // 0 while the slot is being filled or emptied
    std::atomic<bool> faulted{false};
};

constexpr std::size_t guard_slot_count = 256;
std::array<GuardSlot, guard_slot_count> guard_slots;
std::atomic<std::uintptr_t> guard_page_size{4096};
struct sigaction previous_sigbus_action {};
std::mutex guard_install_mutex;

void forward_to_previous(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = previous_sigbus_action;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: restore it, and the faulting access, retried on return,
    // ends the process as it would have without us.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGBUS, &default_action, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal);  // sent, not a fault: deliver it again
}

void on_sigbus(int signal, siginfo_t* info, void* context) {
    if (info != nullptr && info->si_code == BUS_ADRERR) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        bool ours = false;
        // Every slot holding the address is marked: ranges nest (a run over a mapped
        // file guards the file, and the bytes entry it calls guards the same bytes).
        for (GuardSlot& slot : guard_slots) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (begin == 0 || end == 0 || address < begin || address >= end) continue;
            slot.faulted.store(true, std::memory_order_release);
            ours = true;
        }
        if (ours) {
            // A page of zeros over the page the file no longer backs; the access is
            // retried on return and reads zeros. mmap is a plain system call here.
            const std::uintptr_t size = guard_page_size.load(std::memory_order_relaxed);
            const std::uintptr_t page = address & ~(size - 1);
            void* replaced = mmap(reinterpret_cast<void*>(page), size, PROT_READ,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (replaced != MAP_FAILED) return;
        }
    }
    forward_to_previous(signal, info, context);
}

// Installs the handler unless it is the current one (another library, or Python's
// faulthandler, may have replaced it since), keeping the one it replaces.
void ensure_handler_installed() {
    const std::lock_guard lock(guard_install_mutex);
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &on_sigbus) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) guard_page_size.store(static_cast<std::uintptr_t>(page), std::memory_order_relaxed);
    struct sigaction ours {};
    ours.sa_sigaction = &on_sigbus;
    ours.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    struct sigaction replaced {};
    if (sigaction(SIGBUS, &ours, &replaced) == 0) previous_sigbus_action = replaced;
}

}  // namespace

InputGuard::InputGuard(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    ensure_handler_installed();
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    for (std::size_t i = 0; i < guard_slot_count; ++i) {
        std::uintptr_t expected = 0;
        if (guard_slots[i].begin.compare_exchange_strong(expected, begin, std::memory_order_acq_rel)) {
            guard_slots[i].faulted.store(false, std::memory_order_relaxed);
            guard_slots[i].end.store(begin + bytes.size(), std::memory_order_release);
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

InputGuard::~InputGuard() {
    if (slot_ < 0) return;
    GuardSlot& slot = guard_slots[static_cast<std::size_t>(slot_)];
    slot.end.store(0, std::memory_order_release);
    slot.begin.store(0, std::memory_order_release);
}

bool InputGuard::faulted() const {
    return slot_ >= 0 && guard_slots[static_cast<std::size_t>(slot_)].faulted.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------
// Paging

namespace {

// How far a pass moves between two releases, and how much it keeps behind it (the
// scan looks back a little: an object's header before its body).
constexpr std::uint64_t paging_step = std::uint64_t{8} << 20;

}  // namespace

InputPaging::InputPaging(const std::uint8_t* base, std::uint64_t size) : base_(base), size_(size) {}

void InputPaging::release(std::uint64_t begin, std::uint64_t end) const {
    if (base_ == nullptr) return;
    const auto page = static_cast<std::uint64_t>(guard_page_size.load(std::memory_order_relaxed));
    end = std::min(end, size_);
    begin = (begin + page - 1) / page * page;  // whole pages only; the mapping starts on one
    end = end / page * page;
    if (end <= begin) return;
    // MADV_DONTNEED on a read-only shared file mapping drops the page-table entries
    // only: the next read maps the same data again from the page cache.
    madvise(const_cast<std::uint8_t*>(base_) + begin, end - begin, MADV_DONTNEED);
}

void InputPaging::passed(std::uint64_t offset) const {
    if (base_ == nullptr) return;
    if (offset < released_up_to_) released_up_to_ = 0;  // a new pass from the start
    if (offset < released_up_to_ + 2 * paging_step) return;
    const std::uint64_t up_to = offset - paging_step;
    release(0, up_to);
    released_up_to_ = up_to;
}

void InputPaging::release_all() const {
    if (base_ == nullptr) return;
    release(0, size_ + guard_page_size.load(std::memory_order_relaxed));
    released_up_to_ = 0;
}

// ---------------------------------------------------------------------------------
// Input files

namespace {

IoError not_a_file(const char* what) {
    // EINVAL: what the system answers for a read that cannot work on such a file.
    return IoError{EINVAL, std::string("not a regular file (") + what + ")"};
}

}  // namespace

Result<InputFile> InputFile::open(const std::string& path, const SafetyLimits& limits) {
    InputFile file;
    // O_NONBLOCK: opening a named pipe without a writer would otherwise wait for one.
    file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd_ < 0) return ValidationError(IoError::from_errno(errno));
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) return ValidationError(IoError::from_errno(errno));
    if (S_ISDIR(info.st_mode)) return ValidationError(IoError::from_errno(EISDIR));
    if (S_ISCHR(info.st_mode)) return ValidationError(not_a_file("a character device"));
    if (S_ISBLK(info.st_mode)) return ValidationError(not_a_file("a block device"));
    if (S_ISSOCK(info.st_mode)) return ValidationError(not_a_file("a socket"));

    if (S_ISFIFO(info.st_mode)) {
        // Blocking reads from here on: a writer that is there is waited for; without
        // one the first read reports the end.
        const int flags = ::fcntl(file.fd_, F_GETFL);
        if (flags >= 0) ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
        // At most one byte past the limit.
        const std::uint64_t cap = limits.max_input_size == std::numeric_limits<std::uint64_t>::max()
                                      ? limits.max_input_size
                                      : limits.max_input_size + 1;
        constexpr std::size_t chunk = 1 << 16;
        while (file.read_.size() < cap) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk, cap - file.read_.size()));
            const std::size_t old_size = file.read_.size();
            file.read_.resize(old_size + want);
            const ssize_t got = ::read(file.fd_, file.read_.data() + old_size, want);
            if (got < 0) {
                file.read_.resize(old_size);
                if (errno == EINTR) continue;
                return ValidationError(IoError::from_errno(errno));
            }
            file.read_.resize(old_size + static_cast<std::size_t>(got));
            if (got == 0) break;
        }
        if (file.read_.size() > limits.max_input_size) {
            return PdfError(pdf_error::InputTooLarge{file.read_.size(), limits.max_input_size});
        }
        file.read_.shrink_to_fit();
        file.from_pipe_ = true;
        file.size_ = file.read_.size();
        return file;
    }

    const auto size = static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size);
    if (size > limits.max_input_size) return PdfError(pdf_error::InputTooLarge{size, limits.max_input_size});
    file.size_ = size;
    file.mtime_seconds_ = info.st_mtim.tv_sec;
    file.mtime_nanoseconds_ = info.st_mtim.tv_nsec;
    if (size == 0) return file;
    if (size > std::numeric_limits<std::size_t>::max()) {
        return PdfError(pdf_error::InputTooLarge{size, std::numeric_limits<std::size_t>::max()});
    }
    void* mapping = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file.fd_, 0);
    if (mapping == MAP_FAILED) return ValidationError(IoError::from_errno(errno));
    file.mapping_ = mapping;
    file.paging_ = InputPaging(static_cast<const std::uint8_t*>(mapping), size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this == &other) return *this;
    close();
    fd_ = std::exchange(other.fd_, -1);
    mapping_ = std::exchange(other.mapping_, nullptr);
    size_ = std::exchange(other.size_, 0);
    read_ = std::move(other.read_);
    mtime_seconds_ = other.mtime_seconds_;
    mtime_nanoseconds_ = other.mtime_nanoseconds_;
    from_pipe_ = other.from_pipe_;
    paging_ = std::exchange(other.paging_, InputPaging());
    return *this;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (mapping_ != nullptr) ::munmap(mapping_, static_cast<std::size_t>(size_));
    if (fd_ >= 0) ::close(fd_);
    mapping_ = nullptr;
    fd_ = -1;
}

std::span<const std::uint8_t> InputFile::bytes() const {
    if (mapping_ != nullptr) return {static_cast<const std::uint8_t*>(mapping_), static_cast<std::size_t>(size_)};
    return read_;
}

std::optional<IoError> InputFile::changed(bool faulted) const {
    if (from_pipe_) return std::nullopt;  // a pipe's bytes are our own copy
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) != 0) return IoError::from_errno(errno);
    const auto now = static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size);
    if (faulted || now < size_) {
        return IoError{EIO, "the file shrank while it was being read (from " + std::to_string(size_) + " to " +
                                std::to_string(now) + " bytes)"};
    }
    if (now != size_ || info.st_mtim.tv_sec != mtime_seconds_ || info.st_mtim.tv_nsec != mtime_nanoseconds_) {
        return IoError{EIO, "the file was written to while it was being read"};
    }
    return std::nullopt;
}

}  // namespace veltra

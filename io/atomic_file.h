#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace OZOio {

// A file replaced whole or not at all. The bytes go to a new file beside the target (the same
// folder, so that the rename stays on one file system); Commit flushes them and renames the new file
// over the target. Until then, and after any failure, the target keeps its old bytes; a new file
// that is not committed is removed. A writer killed before Commit leaves the target as it was and a
// hidden ".<name>.<host>-<pid>-<random>" file beside it, which a later save of the target removes
// once no process of that pid runs on the host (the host tag also tells pid namespaces apart). The
// folder is listed for such files at most every two seconds, and no sooner than after as many saves
// into it as it held entries, so that saving many files into one folder costs no walk of it at every
// save, nor a walk that grows with the folder every few seconds.
//
// A write error, a short write, or an error at flush, sync or close fails the whole file: Commit then
// returns false. The replaced file keeps its permission bits; a symbolic link is followed, so that the
// file it names is replaced and the link stays. A target that is neither a regular file nor missing
// (a pipe, a socket, a device) is refused by Open: writing into it could block for ever, and renaming
// over it would replace it.
class AtomicFile {
public:
    // Synced: Commit also waits until the new bytes are on the disk, so that they survive a crash of
    // the machine: without it a file system may keep the new name with no data in place of the old
    // file after a power loss.
    enum class Sync { kYes, kNo };
    explicit AtomicFile(const std::string& target, Sync sync = Sync::kYes);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Takes over the new file, which other leaves empty (as after Discard): a thread of its own may
    // commit it.
    AtomicFile(AtomicFile&& other) noexcept;

    // Creates the new file, once a pending save of the target is in place; false when the folder takes
    // none or the target is refused.
    bool Open();
    // The file replaced: the target, its symbolic link followed.
    const std::string& Target() const { return target_; }
    // Commit waits for the disk.
    bool Flushes() const { return sync_ == Sync::kYes; }
    // Open refused the target: it is a pipe, a socket, a device.
    bool TargetRefused() const { return refusal_ != nullptr; }
    // The new file's descriptor, for writers that write through it themselves; -1 before Open.
    int Descriptor() const { return fd_; }
    // A buffered stream on the new file, for writers that need one; owned here, closed by Commit.
    std::FILE* Stream();
    // All n bytes or a failure; false once anything failed.
    bool Write(const void* data, size_t n);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // A failure that a writer saw on the descriptor or the stream.
    void Fail(int error = 0);
    bool Failed() const { return failed_; }
    // Flushes, syncs when asked, closes and renames over the target; false, with the new file removed, when
    // anything failed now or before.
    bool Commit();
    // Removes the new file; the target stays as it was.
    void Discard();
    // The system's text for the first failure ("No space left on device", "Is a named pipe, not a
    // regular file"), or empty.
    std::string ErrorText() const;

private:
    bool CloseNew();

    std::string target_;
    Sync sync_;
    std::string temporary_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
    const char* refusal_ = nullptr;
};

// What a path that is no regular file is, as a reason ("Is a named pipe, not a regular file").
const char* NotRegularFileText(unsigned mode);

// How image saves commit: synced, unless OZO_IMAGE_SAVE_SYNC is "0" in the environment (for runs
// that save many large images to a disk whose loss they can afford).
AtomicFile::Sync ImageSaveSync();

// Replaces the file at path with the bytes, synced; false, the old file kept, on any failure, with
// the system's reason in *reason when given.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason = nullptr);

}  // namespace OZOio

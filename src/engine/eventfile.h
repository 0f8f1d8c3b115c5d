#pragma once

#include "eventrec.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvor {

// The whole event file in memory: its records in order. The last record may be short in a file
// whose length is not a multiple of the record size; lastLength keeps how many of its bytes exist.
struct FileContents {
    std::vector<eventrec::Bytes> records;
    std::size_t lastLength = eventrec::kSize;

    std::uint64_t byteSize() const noexcept {
        return records.empty() ? 0 : (records.size() - 1) * eventrec::kSize + lastLength;
    }
    // Whether record i (from 0) lacks bytes up to and including `end` (an offset in the record).
    bool lacksBytes(std::size_t i, std::size_t end) const noexcept {
        return i + 1 == records.size() && lastLength < end;
    }
    friend bool operator==(const FileContents&, const FileContents&) = default;
};

// The event file KALVOR.DAT: records of eventrec::kSize bytes with no header; a record's number,
// counted from 1, is the event's identity. Every operation opens the file, works and closes it.
// Failures throw FileError and leave stored events intact. Reading needs only read access: a
// missing file is created empty where the folder allows it, and counts as empty where it does not.
//
// Writes survive a crash, a power cut or a failing disk at any point:
// - a record written in place goes first to the journal KALVOR.JNL (flushed), which keeps the
//   record as it was; a write cut short is undone from it at once or by the next write, so a
//   record is whole old or whole new, and a write reported failed leaves it whole old. A journal
//   that does not fit the file as it is now is set aside as KALVOR.JNL.unapplied, never applied;
// - a removal or a whole replacement writes KALVOR.TMP beside the file, flushes it and renames it
//   over KALVOR.DAT. A KALVOR.TMP without KALVOR.DAT (a removal interrupted by an older writer,
//   between its delete and its rename) is taken back; one beside KALVOR.DAT is discarded.
// Readers see what the file holds once an interrupted write is undone, without writing anything.
// A KALVOR.DAT that is a symbolic link stays one: its target is written.
class EventFile {
public:
    static constexpr int kMaxRecords = 32767;
    static constexpr const char* kFileName = "KALVOR.DAT";
    static constexpr const char* kTempName = "KALVOR.TMP";
    static constexpr const char* kJournalName = "KALVOR.JNL";
    static constexpr const char* kSetAsideName = "KALVOR.JNL.unapplied";

    explicit EventFile(const std::filesystem::path& folder);

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path tempPath() const { return path_.parent_path() / kTempName; }
    std::filesystem::path journalPath() const { return path_.parent_path() / kJournalName; }

    // The file's length over the record size, rounded to the nearest whole number. A file of more
    // than kMaxRecords records is refused (FileError) and never written: it is not one this program
    // wrote, and records past the limit could not be kept.
    int count();
    // Record n, 1 <= n <= count(); bytes missing from a short last record read as zero.
    eventrec read(int n);
    // Stores record n in place, or appends it when n is count() + 1; flushed to disk on return.
    void write(int n, const eventrec& record);
    // Removes record r; the records after it move down by one.
    void remove(int r);

    // Every record in order; stops early when visit returns false.
    void forEach(const std::function<bool(int n, const eventrec& record)>& visit);
    // Only the `when` of every record, in order.
    std::vector<double> readAllWhen();
    // The whole file, and its replacement in one step (through KALVOR.TMP).
    FileContents readAll();
    void replaceAll(const FileContents& contents);
    // The same from runs of whole records (the last may be short), written one after the other.
    void replaceAll(const std::vector<std::span<const unsigned char>>& pieces);

    // Why changes could not be stored (the folder or the file cannot be written); nothing when
    // they can.
    std::optional<std::string> whyNotWritable() const;
    // What the operations found and set aside (a journal not meant for this file), in words for
    // the user; each is given once.
    std::vector<std::string> takeNotices();

    // The record count of a file of `bytes` bytes.
    static constexpr std::uint64_t countForSize(std::uint64_t bytes) noexcept {
        return (bytes + eventrec::kSize / 2) / eventrec::kSize;
    }

private:
    struct Paths {
        std::filesystem::path file, temp, journal;
    };
    struct Snapshot;
    // The files to work on: a symbolic link's target and its neighbours.
    Paths locate() const;
    // The file as readers see it.
    Snapshot openForReading();
    // The files to write, after finishing whatever an interrupted write left behind.
    Paths prepareForWriting();
    void recoverInterruptedRemoval(const Paths& paths);
    void undoInterruptedWrite(const Paths& paths);
    void setAside(const Paths& paths, const std::string& why);
    // Writes a new event file through KALVOR.TMP (write(target) fills it) and puts it in place in
    // one step; a failure leaves the old file and no KALVOR.TMP.
    template <typename Write> void replaceThroughTemp(const Paths& paths, Write&& write);
    // Reads the records in blocks, each zero-padded to whole records, calling visit(first, count, bytes).
    template <typename Visit> void readBlocks(Snapshot& snapshot, Visit&& visit);

    std::filesystem::path path_;
    std::vector<std::string> notices_;
};

} // namespace kalvor

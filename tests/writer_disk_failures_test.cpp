// Every failure of the writer's file-system operations, one row each, on the
// in-memory folder: what the run shows (standard output and error as the
// driver prints them, the exit code) and the whole folder afterwards. Every
// run starts with an earlier file at the name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "support/fake_disk.hpp"
#include "support/fixtures.hpp"
#include "support/writer_runs.hpp"

namespace {

using namespace testing_support;
using Kind = platform::SystemError::Kind;

const std::string name(testing_support::user_file);
const std::string earlier(testing_support::earlier_user_file);
const std::string planted = "another run's file";

const std::string progress(testing_support::writer_progress);
const std::string eio_text(disk_text::io);

std::string cannot_convert(std::string_view message) { return "cannot convert : " + std::string(message) + "\n"; }

// name.first ... name.last, each holding bytes.
Listing numbered(int first, int last, const std::string& bytes) {
  Listing files;
  for (int number = first; number <= last; ++number) files[name + "." + std::to_string(number)] = bytes;
  return files;
}

Listing with(Listing files, const Listing& more) {
  files.insert(more.begin(), more.end());
  return files;
}

std::function<void(FakeDisk&)> fails(DiskOp op, int call, Kind kind, std::string_view text, std::size_t kept = 0) {
  return [=](FakeDisk& disk) { disk.fail(op, call, disk_error(kind, text), kept); };
}

// A file system that cannot rename without replacing.
void without_rename(FakeDisk& disk) {
  disk.fail(DiskOp::rename_no_replace, 0, disk_error(Kind::unsupported, disk_text::invalid));
}

// Another program moves the earlier file away just before the call-th op.
std::function<void(FakeDisk&)> moved_away_before(DiskOp op, bool no_rename) {
  return [=](FakeDisk& disk) {
    if (no_rename) without_rename(disk);
    disk.before(op, 1, [&disk](const std::string&) { disk.drop(name); });
  };
}

struct Row {
  std::string_view failure;
  std::function<void(FakeDisk&)> set_up;
  int exit_code;
  std::string err;
  Listing files;                  // every entry but those at names of the run's own
  std::multiset<std::string> own{}; // what is left at names of the run's own
};

bool is_own_name(const std::string& entry) { return entry.find(".tuvolo-") != std::string::npos; }

// A file system without the swap of two names.
void without_exchange(FakeDisk& disk) { disk.fail(DiskOp::exchange, 0, disk_error(Kind::unsupported, disk_text::invalid)); }

// Without the no-replace rename (and so without the swap).
void without_rename_flags(FakeDisk& disk) {
  without_rename(disk);
  without_exchange(disk);
}

std::function<void(FakeDisk&)> fails_without_exchange(DiskOp op, int call, Kind kind, std::string_view text) {
  return [=](FakeDisk& disk) {
    without_exchange(disk);
    disk.fail(op, call, disk_error(kind, text));
  };
}

// Something planted at the name of the run's own that the call-th create
// is about to make, before each of the first `count` such creates.
std::function<void(FakeDisk&)> planted_at_own_names(int count, void (*plant)(FakeDisk&, const std::string&)) {
  return [=](FakeDisk& disk) {
    auto planted = std::make_shared<int>(0);
    disk.before(DiskOp::create_new, 0, [&disk, planted, count, plant](const std::string& at) {
      if (at.find(".tuvolo-") != std::string::npos && (*planted)++ < count) plant(disk, at);
    });
  };
}

TEST(WriterDiskFailures, EachFailureItsMessagesExitCodeAndFiles) {
  const std::string text = text_of(sample_stations(3));
  const std::string exists(disk_text::exists);
  const Listing written = {{name, text}, {name + ".1", earlier}};
  const Listing untouched = {{name, earlier}};
  const Row rows[] = {
      {"open_folder: permission denied", fails(DiskOp::open_folder, 1, Kind::failed, disk_text::denied), 4,
       cannot_convert("file create err : Permission denied (os error 13)"), untouched},
      // A name too long for the suffix, say: the short own name is used.
      {"create_new of the temporary file: name too long", fails(DiskOp::create_new, 1, Kind::failed, disk_text::invalid),
       0, "", written},
      // No room for any new entry (no free inodes, say): the earlier file
      // moves to its backup name and comes back when the create fails.
      {"create_new: no space, every call", fails(DiskOp::create_new, 0, Kind::failed, disk_text::no_space), 4,
       cannot_convert("file create err : No space left on device (os error 28)"), untouched},
      {"create_new of both own names refused, so the file is written at the name",
       [](FakeDisk& disk) {
         disk.fail(DiskOp::create_new, 1, disk_error(Kind::failed, disk_text::denied));
         disk.fail(DiskOp::create_new, 2, disk_error(Kind::failed, disk_text::denied));
       },
       0, "", written},
      // The text goes to the name in one write: here it stops 10 bytes into
      // the second station. The part is removed and the earlier file goes
      // back.
      {"create_new of both own names refused, then write #1: disk full part-way",
       [cut = text.find(",\n  {") + 10](FakeDisk& disk) {
         disk.fail(DiskOp::create_new, 1, disk_error(Kind::failed, disk_text::denied));
         disk.fail(DiskOp::create_new, 2, disk_error(Kind::failed, disk_text::denied));
         disk.fail(DiskOp::write, 1, disk_error(Kind::failed, disk_text::no_space), cut);
       },
       4, cannot_convert("file write err : No space left on device (os error 28)"), untouched},
      {"create_new at the name: a folder there",
       [](FakeDisk& disk) {
         disk.drop(name);
         disk.plant_folder(name);
       },
       4, cannot_convert("file create err : Is a directory (os error 21)"), {{name, "<folder>"}}},
      // Names of the run's own that are taken, by anything, are passed
      // over for fresh ones: never replaced, never a reason to write at the
      // user's name.
      {"ten own names taken by files left by killed runs",
       planted_at_own_names(10, [](FakeDisk& disk, const std::string& at) { disk.plant_file(at, "stale"); }), 0, "",
       written, {"stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale"}},
      {"an own name taken by a pipe", planted_at_own_names(1, [](FakeDisk& disk, const std::string& at) {
         disk.plant_other(at);
       }),
       0, "", written, {"<other>"}},
      {"an own name taken by a folder", planted_at_own_names(1, [](FakeDisk& disk, const std::string& at) {
         disk.plant_folder(at);
       }),
       0, "", written, {"<folder>"}},
      // The name the link way makes for what it moves off the name, left by
      // a killed run: passed over, kept as it is.
      {"without rename, the first name for what is moved off the name taken by a file left by a killed run",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         auto planted = std::make_shared<bool>(false);
         disk.before(DiskOp::create_new, 0, [&disk, planted](const std::string& at) {
           if (at.find(".tuvolo-old-") != std::string::npos && !*planted) {
             *planted = true;
             disk.plant_file(at, "stale");
           }
         });
       },
       0, "", written, {"stale"}},
      {"write #2: disk full after 10 bytes", fails(DiskOp::write, 2, Kind::failed, disk_text::no_space, 10), 4,
       cannot_convert("file write err : No space left on device (os error 28)"), untouched},
      {"write #1: zero bytes taken", fails(DiskOp::write, 1, Kind::failed, platform::short_write_text), 4,
       cannot_convert("file write err : failed to write whole buffer"), untouched},
      {"file_flush: I/O error", fails(DiskOp::file_flush, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), untouched},
      {"close: I/O error", fails(DiskOp::close, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), untouched},
      {"folder_flush #1, before the swap: I/O error", fails(DiskOp::folder_flush, 1, Kind::failed, disk_text::io),
       4, cannot_convert("file write err : " + eio_text), untouched},
      {"folder_flush #2, after the swap: I/O error", fails(DiskOp::folder_flush, 2, Kind::failed, disk_text::io),
       4, cannot_convert("file write err : " + eio_text), written},
      {"folder_flush: unsupported, every call", fails(DiskOp::folder_flush, 0, Kind::unsupported, disk_text::invalid),
       0, "", written},
      {"exchange: I/O error", fails(DiskOp::exchange, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file create err : " + eio_text), untouched},
      // The temporary file's move to backup 1 is refused: reported as the
      // move of the earlier file to it always was.
      {"rename_no_replace #1 (to backup 1): I/O error", fails(DiskOp::rename_no_replace, 1, Kind::failed, disk_text::io),
       0, "rename fail(1) : " + eio_text + "\n", {{name, text}, {name + ".2", earlier}}},
      {"rename_no_replace #1 (to backup 1): taken", fails(DiskOp::rename_no_replace, 1, Kind::taken, disk_text::exists),
       0, "", {{name, text}, {name + ".2", earlier}}},
      {"exchange: the earlier file moved away just before", moved_away_before(DiskOp::exchange, false), 0, "",
       {{name, text}}},
      {"without the swap", without_exchange, 0, "", written},
      // A refusal is reported once, whichever way the file system allows.
      {"a folder at backup 1", [](FakeDisk& disk) { disk.plant_folder(name + ".1"); }, 0,
       "rename fail(1) : Is a directory (os error 21)\n", {{name, text}, {name + ".1", "<folder>"}, {name + ".2", earlier}}},
      {"without the swap, a folder at backup 1",
       [](FakeDisk& disk) {
         without_exchange(disk);
         disk.plant_folder(name + ".1");
       },
       0, "rename fail(1) : Is a directory (os error 21)\n",
       {{name, text}, {name + ".1", "<folder>"}, {name + ".2", earlier}}},
      {"without the swap, rename_no_replace #3 (the earlier file to backup 1): I/O error",
       fails_without_exchange(DiskOp::rename_no_replace, 3, Kind::failed, disk_text::io), 0,
       "rename fail(1) : " + eio_text + "\n", {{name, text}, {name + ".2", earlier}}},
      {"without the swap, folder_flush #2 (after the backup move): I/O error",
       fails_without_exchange(DiskOp::folder_flush, 2, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), untouched},
      {"without the swap, rename_no_replace #4 (the new file to the name): I/O error",
       fails_without_exchange(DiskOp::rename_no_replace, 4, Kind::failed, disk_text::io), 4,
       cannot_convert("file create err : " + eio_text), untouched},
      {"without the no-replace rename", without_rename_flags, 0, "", written},
      {"without rename, link #1 (to backup 1): I/O error",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         disk.fail(DiskOp::link, 1, disk_error(Kind::failed, disk_text::io));
       },
       0, "rename fail(1) : " + eio_text + "\n", {{name, text}, {name + ".2", earlier}}},
      {"without rename, link #1 (to backup 1): taken",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         disk.fail(DiskOp::link, 1, disk_error(Kind::taken, disk_text::exists));
       },
       0, "", {{name, text}, {name + ".2", earlier}}},
      // Without the flush the link may not be on the disk: nothing is moved.
      {"without rename, folder_flush #1 (after the backup link): I/O error",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         disk.fail(DiskOp::folder_flush, 1, disk_error(Kind::failed, disk_text::io));
       },
       4, cannot_convert("file write err : " + eio_text), {{name, earlier}, {name + ".1", earlier}}},
      // The new file is in place; the name of the run's own stays.
      {"without rename, remove #1 (of the temporary name): I/O error",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         disk.fail(DiskOp::remove, 1, disk_error(Kind::failed, disk_text::io));
       },
       4, cannot_convert("file write err : " + eio_text), written, {text}},
      // The earlier file goes back to the name.
      {"without rename, link #2 (the temporary file to the name): I/O error",
       [](FakeDisk& disk) {
         without_rename_flags(disk);
         disk.fail(DiskOp::link, 2, disk_error(Kind::failed, disk_text::io));
       },
       4, cannot_convert("file create err : " + eio_text), untouched},
      {"create_new: another run's file planted at the name before every call",
       [](FakeDisk& disk) {
         disk.drop(name);
         disk.before(DiskOp::create_new, 0, [&disk](const std::string& at) {
           if (at == name) disk.plant_file(at, planted);
         });
         disk.fail(DiskOp::create_new, 1, disk_error(Kind::failed, disk_text::no_space));
         disk.fail(DiskOp::create_new, 2, disk_error(Kind::failed, disk_text::no_space));
       },
       4, cannot_convert("file create err : " + exists), with({{name, planted}}, numbered(1, 98, planted))},
      {"without the swap, another run's file planted at the name before every move of the new file",
       [](FakeDisk& disk) {
         without_exchange(disk);
         disk.before(DiskOp::rename_no_replace, 0, [&disk](const std::string& from) {
           if (from.find(".tuvolo-") != std::string::npos && disk.image().entries.count(name) == 0) {
             disk.plant_file(name, planted);
           }
         });
       },
       4, cannot_convert("file create err : " + exists),
       with({{name, planted}, {name + ".1", earlier}}, numbered(2, 99, planted))},
      // Twenty runs that finish at the same moment take turns at the name.
      {"without the swap, another run's file planted at the name before each of the first 20 moves of the new file",
       [](FakeDisk& disk) {
         without_exchange(disk);
         auto arrivals = std::make_shared<int>(0);
         disk.before(DiskOp::rename_no_replace, 0, [&disk, arrivals](const std::string& from) {
           if (from.find(".tuvolo-") != std::string::npos && disk.image().entries.count(name) == 0 &&
               ++*arrivals <= 20) {
             disk.plant_file(name, planted + " " + std::to_string(*arrivals));
           }
         });
       },
       0, "", [] {
         Listing files = {{name, text_of(sample_stations(3))}, {name + ".1", earlier}};
         for (int arrival = 1; arrival <= 20; ++arrival) {
           files[name + "." + std::to_string(arrival + 1)] = planted + " " + std::to_string(arrival);
         }
         return files;
       }()},
      {"backup names 1 to 99 all taken",
       [](FakeDisk& disk) {
         for (const auto& [backup, bytes] : numbered(1, 99, "backup")) disk.plant_file(backup, bytes);
       },
       4, "rename failure....\n" + cannot_convert("cannot rename file"),
       with(untouched, numbered(1, 99, "backup"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    FakeDisk disk;
    disk.plant_file(name, earlier);
    row.set_up(disk);
    const DriverOutcome outcome = drive_on(disk, sample_stations(3), name);
    EXPECT_EQ(outcome, (DriverOutcome{row.exit_code, progress + (row.exit_code == 0 ? "done.\n" : ""), row.err}));
    Listing files;
    std::multiset<std::string> own;
    for (const auto& [entry, bytes] : disk.listing()) {
      if (is_own_name(entry)) {
        EXPECT_TRUE(entry.starts_with(name + ".tuvolo-") || entry.starts_with(".tuvolo-")) << entry;
        own.insert(bytes);
      } else {
        files[entry] = bytes;
      }
    }
    EXPECT_EQ(files, row.files);
    EXPECT_EQ(own, row.own);
  }
}

}  // namespace

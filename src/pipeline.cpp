#include "pipeline.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "allocation.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"
#include "radiosure.hpp"
#include "screamer_write.hpp"
#include "user_station.hpp"

namespace pipeline {

using converter::ids_per_random_block;
using converter::uuid_text_length;

namespace {

// Where the characters of the identifier's UUID begin in its text.
constexpr std::size_t uuid_offset = converter::id_placeholder.size() - uuid_text_length;

std::unexpected<StageFailure> failed(Stage stage, failure::Error error, bool nothing_kept = false) {
  return std::unexpected(StageFailure{.stage = stage, .error = std::move(error), .nothing_kept = nothing_kept});
}

// Consecutive lines of the list and everything the pass makes of them.
struct Batch {
  enum class Made {
    text,                      // the stations' text, with room for their identifiers
    nothing,                   // the conversion had already stopped: nothing was made
    conversion_out_of_memory,  // memory ran out in the conversion
    text_out_of_memory,        // memory ran out in the making of the text
  };

  radiosure::LineBatch lines;
  std::vector<std::string_view> tags;
  std::vector<screamer::UserStation> stations;
  screamer::StationText text;
  Made made = Made::nothing;
};

// The file's writes on a thread of their own, so that the system's copying
// of the text runs beside the collecting of the next batches: the text is
// gathered into a few buffers that take turns, each handed over once it is
// large. Without that thread (on one core, or when none can be started)
// every write goes to the file at once. Failures that the collecting finds
// are kept until the thread has ended, and then handed to the file.
class WriteBehind {
 public:
  explicit WriteBehind(screamer::UserFile& file) : file_(file) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() { stop(); }

  void start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Written at once, then.
    } catch (const std::bad_alloc&) {
    }
  }

  void write(std::string_view text) {
    if (!thread_.joinable()) return file_.write(text);
    // A text as large as a buffer (a huge line's) is not copied: once the
    // thread has written everything before it, it goes to the file here.
    if (text.size() >= handover_bytes) {
      if (current_ && !current_->text().empty()) hand_over();
      wait_until_idle();
      return file_.write(text);
    }
    if (!current_) current_ = take_free();
    current_->put(text);
    if (current_->text().size() >= handover_bytes) hand_over();
  }

  void fail(failure::Error error) {
    if (!thread_.joinable()) return file_.fail(std::move(error));
    if (!failure_) failure_ = std::move(error);
  }

  // Every write on the file, and the thread ended.
  void end() {
    if (current_ && !current_->text().empty()) hand_over();
    stop();
    if (thread_failed_) file_.fail(allocation::out_of_memory().error());
    if (failure_) file_.fail(std::move(*failure_));
    failure_.reset();
  }

 private:
  static constexpr std::size_t buffer_count = 4;
  static constexpr std::size_t handover_bytes = std::size_t{1} << 20;
  using Buffer = screamer::ChunkText;

  // A buffer to fill: a new one while there are fewer than buffer_count,
  // else the next that the thread has written.
  std::unique_ptr<Buffer> take_free() {
    std::unique_lock lock(mutex_);
    if (free_count_ == 0 && made_ < buffer_count) {
      lock.unlock();
      auto buffer = std::make_unique<Buffer>();
      ++made_;
      return buffer;
    }
    changed_.wait(lock, [this] { return free_count_ > 0; });
    return std::move(free_[--free_count_]);
  }

  // The thread waits for the next buffer and holds none.
  void wait_until_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_count_ == 0 && !busy_; });
  }

  void hand_over() {
    const std::lock_guard lock(mutex_);
    full_[(full_first_ + full_count_++) % buffer_count] = std::move(current_);
    changed_.notify_all();
  }

  void run() {
    for (;;) {
      std::unique_ptr<Buffer> buffer;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_count_ > 0 || ending_; });
        if (full_count_ == 0) return;
        buffer = std::move(full_[full_first_]);
        full_first_ = (full_first_ + 1) % buffer_count;
        --full_count_;
        busy_ = true;
      }
      if (!thread_failed_ && !allocation::completes([&] { file_.write(buffer->text()); })) thread_failed_ = true;
      buffer->clear();
      const std::lock_guard lock(mutex_);
      free_[free_count_++] = std::move(buffer);
      busy_ = false;
      changed_.notify_all();
    }
  }

  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  screamer::UserFile& file_;
  std::unique_ptr<Buffer> current_;
  std::size_t made_ = 0;
  std::optional<failure::Error> failure_;

  std::mutex mutex_;  // guards what follows, but for thread_failed_ (the thread's own until it ends)
  std::condition_variable changed_;
  std::array<std::unique_ptr<Buffer>, buffer_count> full_;  // handed over, in file order from full_first_
  std::size_t full_first_ = 0;
  std::size_t full_count_ = 0;
  std::array<std::unique_ptr<Buffer>, buffer_count> free_;
  std::size_t free_count_ = 0;
  bool ending_ = false;
  bool busy_ = false;  // the thread is writing a buffer
  bool thread_failed_ = false;
  std::thread thread_;
};

// The document's text in file order. A batch's text goes to the file once
// its identifiers are drawn; the identifiers are drawn ids_per_random_block
// at a time, in list order, and the last ones at the end, so that the
// random source sees the same requests as when a whole list is converted.
// Until then the text from the first station still waiting for its
// identifier is held here.
class DocumentStream {
 public:
  DocumentStream(WriteBehind& file, const converter::RandomSource& random_source)
      : file_(file), random_source_(random_source) {}

  // The stations of a batch with their text (none: the text could not be
  // made, and from then on identifiers are only drawn).
  void add(screamer::StationText* text, std::size_t station_count) {
    stations_ += station_count;
    if (random_failure_) return;
    if (!text) stop_writing();
    if (!writing_) return draw_only(station_count);
    add_text(*text);
  }

  // The identifiers still waiting drawn, their text written, and the
  // document closed.
  void end() {
    if (random_failure_ || waiting_ == 0) return close();
    slots_.clear();
    if (writing_) {
      for (const std::size_t at : held_at_) slots_.push_back(held_.data() + at);
    } else {
      for (std::size_t i = 0; i < waiting_; ++i) slots_.push_back(scratch_.data() + i * uuid_text_length);
    }
    if (!draw()) return;
    file_.write(held_);
    close();
  }

  // The text from here on is not written (the file has failed).
  void stop_writing() {
    writing_ = false;
    std::string().swap(held_);
    std::vector<std::size_t>().swap(held_at_);
  }

  std::size_t stations() const { return stations_; }
  const std::optional<failure::Error>& random_failure() const { return random_failure_; }

 private:
  void add_text(screamer::StationText& text) {
    const std::string_view all = text.text.text();
    char* const base = text.text.data();
    const std::span<const std::size_t> id_at = text.id_at;
    std::size_t done = 0;  // what is before it has been written or held
    if (!opened_ && !id_at.empty()) {
      // The document's first station has no comma ahead of it.
      file_.write("[");
      opened_ = true;
      done = 1;
    }
    std::size_t next = 0;  // the first station without an identifier
    while (id_at.size() - next >= ids_per_random_block - waiting_) {
      const std::size_t taken = ids_per_random_block - waiting_;
      slots_.clear();
      for (const std::size_t at : held_at_) slots_.push_back(held_.data() + at);
      for (std::size_t i = next; i < next + taken; ++i) slots_.push_back(base + id_at[i] + uuid_offset);
      if (!draw()) return;
      next += taken;
      const std::size_t end = next < id_at.size() ? id_at[next] : all.size();
      file_.write(held_);
      held_.clear();
      held_at_.clear();
      waiting_ = 0;
      file_.write(all.substr(done, end - done));
      done = end;
    }
    if (next == id_at.size()) return file_.write(all.substr(done));
    waiting_ += id_at.size() - next;
    const std::size_t held_base = held_.size();
    held_.append(all.substr(done));
    for (std::size_t i = next; i < id_at.size(); ++i) held_at_.push_back(held_base + id_at[i] - done + uuid_offset);
  }

  void draw_only(std::size_t station_count) {
    waiting_ += station_count;
    while (waiting_ >= ids_per_random_block) {
      slots_.clear();
      for (std::size_t i = 0; i < ids_per_random_block; ++i) slots_.push_back(scratch_.data() + i * uuid_text_length);
      if (!draw()) return;
      waiting_ -= ids_per_random_block;
    }
  }

  // The identifiers at slots_; false when the random source failed, which
  // ends the drawing and the writing.
  bool draw() {
    auto drawn = converter::draw_ids(slots_, random_source_);
    if (drawn) return true;
    random_failure_ = std::move(drawn.error());
    stop_writing();
    return false;
  }

  void close() {
    if (opened_ && writing_) file_.write("\n]");
  }

  WriteBehind& file_;
  const converter::RandomSource& random_source_;
  std::size_t stations_ = 0;
  bool opened_ = false;
  bool writing_ = true;
  std::size_t waiting_ = 0;  // stations still without an identifier
  std::string held_;         // their text, while writing
  std::vector<std::size_t> held_at_;
  std::vector<char*> slots_;
  std::array<char, ids_per_random_block * uuid_text_length> scratch_{};
  std::optional<failure::Error> random_failure_;
};

// The part of the pass on worker threads: the checks of read_rsdata, then
// the conversion and the text. Running out of memory in the checks ends
// the pass; in the conversion or the text it is that stage's failure, and
// the lines are still checked, so that every complaint and the summary are
// printed as before such a failure.
class BatchWork {
 public:
  BatchWork(const config::Config& config, const screamer::StationNameSet& names, const std::atomic<bool>& stopped)
      : config_(config), names_(names), stopped_(stopped) {}

  void operator()(Batch& batch) const {
    radiosure::read_rsdata(batch.lines, config_, names_);
    batch.made = Batch::Made::nothing;
    if (stopped_.load(std::memory_order_relaxed)) return;
    if (!allocation::completes(
            [&] { converter::convert_stations(batch.lines.stations, batch.tags, batch.stations); })) {
      batch.made = Batch::Made::conversion_out_of_memory;
      return;
    }
    const bool made = allocation::completes([&] { screamer::write_user_stations(batch.stations, batch.text); });
    batch.made = made ? Batch::Made::text : Batch::Made::text_out_of_memory;
  }

 private:
  const config::Config& config_;
  const screamer::StationNameSet& names_;
  const std::atomic<bool>& stopped_;
};

// The part of the pass on the calling thread, in file order: the
// complaints and counts, then the identifiers and the text into the file.
class BatchCollector {
 public:
  BatchCollector(WriteBehind& file, const converter::RandomSource& random_source, std::atomic<bool>& stopped)
      : file_(file), document_(file, random_source), stopped_(stopped) {}

  void operator()(Batch& batch) {
    counts_.take(batch.lines);
    if (batch.lines.read_failure) read_failure_ = std::move(batch.lines.read_failure);
    if (conversion_failure_ || document_.random_failure()) return;
    if (batch.made == Batch::Made::conversion_out_of_memory) {
      conversion_failure_ = allocation::out_of_memory().error();
      return stop();
    }
    if (batch.made == Batch::Made::text_out_of_memory) file_.fail(allocation::out_of_memory().error());
    screamer::StationText* const text = batch.made == Batch::Made::text ? &batch.text : nullptr;
    if (!allocation::completes([&] { document_.add(text, batch.stations.size()); })) {
      file_.fail(allocation::out_of_memory().error());
      document_.stop_writing();
    }
    if (document_.random_failure()) stop();
  }

  const radiosure::ListCounts& counts() const { return counts_; }
  const std::optional<platform::SystemError>& read_failure() const { return read_failure_; }
  const std::optional<failure::Error>& conversion_failure() const { return conversion_failure_; }
  DocumentStream& document() { return document_; }

 private:
  // Nothing more is converted.
  void stop() { stopped_.store(true, std::memory_order_relaxed); }

  WriteBehind& file_;
  radiosure::ListCounts counts_;
  std::optional<platform::SystemError> read_failure_;
  std::optional<failure::Error> conversion_failure_;
  DocumentStream document_;
  std::atomic<bool>& stopped_;
};

}  // namespace

// The pass, then the stages' endings in the order in which a run of one
// stage after another prints them.
std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names,
                                               const converter::RandomSource& random_source, platform::Disk& disk,
                                               Plan plan) {
  auto source = allocation::guard([&] { return radiosure::ListSource::open(config); });
  if (!source) return failed(Stage::radiosure, std::move(source.error()));
  std::optional<screamer::UserFile> file;
  std::optional<WriteBehind> write_behind;
  std::optional<BatchCollector> collector;
  std::atomic<bool> stopped = false;
  if (!allocation::completes([&] {
        file.emplace(screamer::UserFile::start(config.user_file_path, disk));
        write_behind.emplace(*file);
        collector.emplace(*write_behind, random_source, stopped);
      })) {
    return failed(Stage::radiosure, allocation::out_of_memory().error());
  }

  if (plan.workers > 0) write_behind->start();
  const ordered_work::Outcome outcome = ordered_work::run<Batch>(
      plan.workers, [&](Batch& batch) { return source->fill(batch.lines, plan.lines_per_batch); },
      BatchWork(config, names, stopped), *collector);
  // Counts of a part of the list would mislead: no summary then.
  if (outcome == ordered_work::Outcome::out_of_memory) {
    return failed(Stage::radiosure, allocation::out_of_memory().error());
  }
  // From here on the whole list has been read: every ending tells how many
  // of its lines were not UTF-8.
  const std::uint64_t not_utf8_lines = source->not_utf8_lines();
  const auto failed_after_reading = [&](Stage stage, failure::Error error, bool nothing_kept = false) {
    auto failure = failed(stage, std::move(error), nothing_kept);
    failure.error().not_utf8_lines = not_utf8_lines;
    return failure;
  };
  if (!allocation::completes([&] { collector->counts().print_summary(); })) {
    return failed_after_reading(Stage::radiosure, allocation::out_of_memory().error());
  }
  // A list that could not be read to its end is not converted half-way.
  if (collector->read_failure()) {
    return failed_after_reading(Stage::radiosure, failure::system_fault("file read/", *collector->read_failure()));
  }

  if (!allocation::completes([&] { converter::print_start(); })) {
    return failed_after_reading(Stage::conversion, allocation::out_of_memory().error());
  }
  if (collector->conversion_failure()) return failed_after_reading(Stage::conversion, *collector->conversion_failure());
  DocumentStream& document = collector->document();
  if (!allocation::completes([&] { document.end(); })) write_behind->fail(allocation::out_of_memory().error());
  write_behind->end();
  if (document.random_failure()) return failed_after_reading(Stage::conversion, *document.random_failure());

  const std::size_t station_count = document.stations();
  auto written = allocation::guard([&] { return file->finish(station_count); });
  if (!written) return failed_after_reading(Stage::writer, std::move(written.error()), station_count == 0);
  return Passed{.not_utf8_lines = not_utf8_lines};
}

std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names) {
  const converter::RandomSource random_source(platform::random_bytes);
  const Plan plan{.workers = ordered_work::workers_for(platform::usable_cores()), .lines_per_batch = radiosure::lines_per_batch};
  return convert_list(config, names, random_source, platform::system_disk(), plan);
}

}  // namespace pipeline

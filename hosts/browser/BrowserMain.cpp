// The program in a page: main runs on the processor (a worker). The command line is the
// page's query, read by the same parser as on the desktop; then the browser host becomes
// the PC and the start order runs as on the machine itself.
//
// `--report` is how the page gets the report file: a second instance of this module
// runs the search into a TextReport, as `damen --report` does, and hands the bytes over.

#include <emscripten.h>
#include <emscripten/threading.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/Shell.h"
#include "cli/CommandLine.h"
#include "hosts/browser/BrowserHost.h"
#include "hosts/browser/PageQuery.h"
#include "hosts/browser/PageScreen.h"
#include "solver/MainProcedure.h"
#include "solver/Report.h"
#include "solver/Search.h"
#include "solver/TextReport.h"

namespace {

constexpr int kUsageError = 2;

// On the page's thread: the report file's bytes for the page.
EM_JS(void, CallPageReport, (const char* bytes, std::size_t count), {
  Module["onDamenReport"](HEAPU8.slice(bytes, bytes + count));
});

class PageReport final : public TextReport {
 public:
  using TextReport::TextReport;
  const std::string& Bytes() const { return bytes_; }

 protected:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }

 private:
  std::string bytes_;
};

[[noreturn]] void HandOverReport(TextEncoding encoding) {
  PageReport report(encoding);
  ResetSearch();
  SetSearchOutput(&report);
  RunSearch();
  SetSearchOutput(nullptr);
  report.Finish();
  const std::string& bytes = report.Bytes();
  emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_VII, CallPageReport, bytes.data(),
                                             bytes.size());
  pc::browser::EndBeforeStart("", 0);
}

}  // namespace

int main(int argc, char** argv) {
  const cli::ParseResult command =
      pc::browser::ParseQuery(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case cli::Action::Help:
      pc::browser::EndBeforeStart(cli::HelpText().c_str(), 0);
    case cli::Action::Version:
      pc::browser::EndBeforeStart(cli::VersionText().c_str(), 0);
    case cli::Action::Error:
      pc::browser::EndBeforeStart(command.error.c_str(), kUsageError);
    case cli::Action::Run:
      break;
  }
  const cli::Options& options = command.options;
  // The page is a graphical host as the window is: the terminal's options do not fit.
  if (const std::string conflict = cli::HostConflict(options, true); !conflict.empty()) {
    pc::browser::EndBeforeStart(conflict.c_str(), kUsageError);
  }
  if (options.report) {
    HandOverReport(options.encoding == cli::Encoding::Cp437 ? TextEncoding::Cp437
                                                            : TextEncoding::Utf8);
  }
  const ShortString done = CompletedText();
  pc::browser::SetCompletionText(done.Data(), done.Length());
  static pc::browser::BrowserHost host;
  pc::browser::BrowserSettings settings;
  settings.mouse = !options.noMouse;
  host.Start(settings);
  pc::SetPace(options.speed);  // placements per second, the search's unit of work
  StartProgram();
  MainProcedure();
}

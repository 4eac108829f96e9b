/*
 * Takes a selected mod record from the first question through download to activation. Each early
 * exit returns the report as initialised, kStopped with no failure. The record is changed only
 * once the download has ended as kInstalled.
 */
#include "mods/mod_install.h"

#include "content/messages.h"
#include "content/text_table.h"
#include "mods/mod_refresh.h"
#include "platform/text_util.h"

namespace kv {

bool NoDownloadAddress(const std::string& url) { return url.empty() || EqualNoCase(url, "none"); }

ModInstallReport InstallMod(ModRecord* selected, ServerLists& lists, const std::string& base_dir,
                            const ModInstallHooks& hooks) {
  ModInstallReport report;
  if (!selected) return report;
  const std::string game = ModValue(selected, "game");
  // Only reinstalling a current mod asks: installed 1 with newversion 0 does, 1 with 1 goes
  // straight on.
  if (ModNumber(selected, "installed") != 0 && ModNumber(selected, "newversion") == 0) {
    const std::string question = FormatText(545, {game});
    const bool yes = hooks.confirm ? hooks.confirm(question) : ShowPrompt(0, question) == kPromptOk;
    if (!yes) return report;
  }
  if (hooks.notice && !hooks.notice()) return report;
  const std::string url = ModValue(selected, "url_dl");
  if (NoDownloadAddress(url) || ChooseModTransfer(url) == ModTransfer::kNone) return report;

  ModDownload download(selected, base_dir, hooks.download, hooks.limits);
  download.set_lingering(hooks.linger);
  download.Begin();
  if (hooks.run) hooks.run(download);
  // An unset run hook, or one that returns early, leaves the outcome at kRunning; cancelling ends
  // the download before its results are read.
  if (download.outcome() == ModDownload::Outcome::kRunning) download.Cancel();
  report.failure = download.failure();
  report.text = download.failure_text();
  switch (download.outcome()) {
    case ModDownload::Outcome::kInstalled: break;
    case ModDownload::Outcome::kCancelled: report.result = ModInstallResult::kCancelled; return report;
    default: report.result = ModInstallResult::kFailed; return report;
  }
  report.result = ModInstallResult::kInstalled;
  report.disk_name = download.disk_name();
  // Both flags must be set before registering, since the registry copies the pairs as they stand.
  ModSet(selected, "installed", "1");
  ModSet(selected, "newversion", "0");
  ModRecord* registered = RegisterInstalledMod(selected);
  // A report no server takes only leaves reported false; the result stays kInstalled.
  report.reported = ReportModDownload(lists, static_cast<int32_t>(ModNumber(selected, "*uniqueid")));
  if (hooks.activate) ActivateMod(registered);
  return report;
}

}  // namespace kv

/*
 * Keeps a map from dialog names to opener functions, which OpenNamedDialog looks up and runs.
 */
#include "ui/named_dialogs.h"

#include <map>

namespace kv {
namespace {

// Built on first use, so registration works even during another file's static initialisation.
std::map<std::string, NamedDialogOpener>& Openers() {
  static std::map<std::string, NamedDialogOpener> openers;
  return openers;
}

}  // namespace

void RegisterNamedDialog(const std::string& name, NamedDialogOpener open) {
  if (open) Openers()[name] = std::move(open);
  else Openers().erase(name);
}

bool OpenNamedDialog(const std::string& name, CDlgBase& parent) {
  auto it = Openers().find(name);
  if (it == Openers().end()) return false;
  // Replacing or erasing the map entry would otherwise destroy the function while it runs.
  NamedDialogOpener open = it->second;  // the opener may re-register
  open(parent);
  return true;
}

bool HasNamedDialog(const std::string& name) { return Openers().count(name) != 0; }

std::vector<std::string> NamedDialogNames() {
  std::vector<std::string> names;
  for (const auto& [name, open] : Openers()) names.push_back(name);
  return names;
}

}  // namespace kv

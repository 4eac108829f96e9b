// Documents and web addresses named by text-table entries. A mod ships its
// own text table, so an entry could name any program or file: only http and
// https addresses and regular files under the base directory are opened.
#pragma once
#include <string>

namespace kv {

// The target to hand to the desktop's opener, or "" when `name` is not an
// http/https address or an existing regular file under `base_dir`.
std::string ResolveDocumentTarget(const std::string& name, const std::string& base_dir);

// Opens the document named by text `text_number`: an empty entry does
// nothing (false); a refused one, or one whose opener cannot start, shows
// text 90 with the name. An opener that starts and then fails is reported
// the same way by PollDocumentOpeners.
bool OpenDocumentText(int text_number);

// Looks at the openers started above without waiting: one that ended with a
// failure shows text 90 (the launcher window is restored for it); one still
// running after a while is taken for a success and left to end on its own.
// The modal loop calls it on every pass.
void PollDocumentOpeners();

}  // namespace kv

// Multi-column ordering of server records. One sort key list for the process;
// each list control loads its saved order into it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CServerInfo;

inline constexpr size_t kMaxSortKeys = 14;

// Signed column numbers, most significant first (negative: descending).
std::vector<int>& SortKeys();

// <0, 0, >0. Ties go to the lower serial number.
int CompareServers(const CServerInfo& a, const CServerInfo& b);

// Header click: column = header index + 1.
void MakeColumnPrimary(int column);

// "7;-6;" form.
std::string SortKeysToText();
void SortKeysFromText(std::string_view text);
// "Net Sort Order" / "LAN Sort Order" in the "Settings" section.
void LoadSortOrder(std::string_view value_name);
void SaveSortOrder(std::string_view value_name);

// Sorts pointers with CompareServers.
void SortServers(std::vector<CServerInfo*>& list);

}  // namespace kv

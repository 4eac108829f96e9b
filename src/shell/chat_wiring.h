// The chat rooms inside the internet games dialog: the chat panel as the
// dialog's chat-room mode, reached from the multiplayer dialog's Chat
// button, the dialog's mode switch and "-opendialog chat".
#pragma once

namespace kv {

class ChatRoomPane;
class CKVChatPane;

void WireChatDialogs();

// The chat panel behind an internet games dialog's chat-room mode (none
// before the mode was first entered).
CKVChatPane* ChatPaneOf(ChatRoomPane* rooms);

}  // namespace kv

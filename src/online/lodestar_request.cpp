/*
 * Sends one finished frame to a server and hands back a reader placed on the reply body, trying
 * again when a step fails. Exchange does the network work for both request kinds; they build the
 * request, name the service and message type they expect, and parse the body that comes back. The
 * reply stays in the request object's reply_ buffer, and readers and directory entries point into
 * it. They are therefore good only until the same object's next exchange or its destruction.
 */
#include "online/lodestar_request.h"

#include "online/easy_socket.h"
#include "online/online_diagnostics.h"

namespace kv {

LodestarRequest::LodestarRequest(const std::string& host, int port) : reply_(kLodestarBufferSize) {
  SetTarget(host, port);
}

void LodestarRequest::SetTarget(const std::string& host, int port) {
  host_ = host;
  port_ = port;
  // Cleared first so that an empty host does not leave the previous target's address in use.
  address_ = 0;
  if (!host.empty()) EsResolve(host, &address_);
}

// The default limits add up to 14 seconds per attempt, so a dead server can hold the caller for
// about 42 seconds over three attempts. A reply of the wrong type uses up an attempt just as a
// failed connection does.
int LodestarRequest::Exchange(const WriteBuffer& request, uint32_t expected_service, uint32_t expected_message,
                              ReadBuffer* reader) {
  EasyLodestarSocket socket(EasySocket::kStream, kLodestarBufferSize);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) OnlineDiagnostic("Retrying...\n");
    // Without a resolved address the host name is passed on, so each attempt gets another chance
    // to look it up.
    int r = address_ ? socket.ConnectToIP(address_, static_cast<uint16_t>(port_), connect_ms, 1)
                     : socket.ConnectToHost(host_, static_cast<uint16_t>(port_), connect_ms, 1);
    if (r != ES_NO_ERROR) {
      OnlineDiagnostic("Error connecting to server.\n");
      continue;
    }
    int sent = 0;
    if (socket.SendAll(request.Data(), static_cast<int>(request.Length()), &sent, send_ms) != ES_NO_ERROR) {
      OnlineDiagnostic("Error sending message to server.\n");
      continue;
    }
    uint32_t length = 0, service = 0, message = 0;
    r = socket.ReceiveMessage(reply_.data(), static_cast<uint32_t>(reply_.size()), &length, &service, &message,
                              receive_ms);
    if (r != ES_NO_ERROR) {
      if (r == ES_TIMED_OUT)
        OnlineDiagnostic("Timed out.\n");
      else
        OnlineDiagnostic("Socket error: %s\n", EsErrorName(r).c_str());
      // A half-read frame must not leak into the next attempt's connection.
      socket.SetBufferSize(kLodestarBufferSize);
      continue;
    }
    // Skips the length field, leaving the reader on the service type. ReceiveMessage accepts no
    // frame under 12 bytes, so at least 8 remain here.
    reader->Init(reply_.data() + 4, static_cast<int32_t>(length - 4));
    if (expected_service != 0) {
      uint32_t s = 0;
      if (!reader->ReadLong(&s)) {
        OnlineDiagnostic("Error: no service type.\n");
        continue;
      }
      if (s != expected_service) {
        OnlineDiagnostic("Invalid service type received from server.\n");
        continue;
      }
    } else {
      // An unchecked field must still be stepped over, or the body would be read from the wrong
      // offset.
      reader->Skip(4);
    }
    if (expected_message != 0) {
      uint32_t m = 0;
      if (!reader->ReadLong(&m)) {
        OnlineDiagnostic("Error: no message type.\n");
        continue;
      }
      if (m != expected_message) {
        OnlineDiagnostic("Invalid message type received from server.\n");
        continue;
      }
    } else {
      reader->Skip(4);
    }
    socket.Close();
    return 1;
  }
  // An earlier attempt may have left the reader on a rejected reply.
  reader->Clear();
  return 0;
}

// A result of 0 means either an empty directory or a failure; only the diagnostic lines tell them
// apart. On success the reader stands on the first entry, ready for ReadEntry.
int DirRequest::GetDirectory(const std::u16string& path, ReadBuffer* reader) {
  WriteBuffer request(256);
  BeginLodestarMessage(request, kDirectoryService, 2);
  request.AppendWString(path);
  request.AppendByte(0);
  FinishLodestarMessage(request);
  if (!Exchange(request, kDirectoryService, 3, reader)) return 0;
  return ReadReplyHeader(reader);
}

int DirRequest::ReadReplyHeader(ReadBuffer* reader) {
  int16_t status = 0;
  uint16_t count = 0;
  // Both fields are read before the status is judged, so a reply cut off after its status is
  // reported as invalid, whatever that status was.
  int ok = reader->ReadShort(&status);
  ok &= reader->ReadShort(&count);
  if (!ok) {
    OnlineDiagnostic("Invalid message received from directory server.\n");
    return 0;
  }
  if (status != 0) {
    OnlineDiagnostic("Status error getting directory: %d\n", status);
    return 0;
  }
  return count;
}

// Failed reads are gathered in ok, which stays 0 once cleared even if a later, shorter read
// happens to fit. On a 0 result the entry may be partly filled and should not be used.
int DirRequest::ReadEntry(ReadBuffer* r, DirEntry* e) {
  // A directory entry has no address: one reused across a listing must not
  // keep the port of the service read before it.
  *e = DirEntry{};
  int ok = r->ReadByte(&e->type);
  ok &= r->ReadWString(&e->path);
  ok &= r->ReadWString(&e->name);
  ok &= r->ReadWString(&e->display_name);
  ok &= r->ReadLong(&e->created);
  ok &= r->ReadLong(&e->touched);
  if (!ok) return 0;
  // A directory entry ends with one more byte, which must be consumed so that the next entry
  // starts in the right place. Any other type is parsed as a service.
  if (e->type == 'D') {
    uint8_t unused = 0;
    return r->ReadByte(&unused);
  }
  std::u16string unused;
  for (int i = 0; i < 3; ++i) ok &= r->ReadWString(&unused);
  uint16_t address_length = 0;
  ok &= r->ReadShort(&address_length);
  if (!ok || r->Remaining() < 6) return 0;
  const uint8_t* p = r->Current();
  // The port arrives high byte first, unlike the other numbers here: bytes 0x1F 0x90 give 8080.
  // The four address bytes are copied in order, which keeps them in network order on any host.
  e->port = static_cast<uint16_t>(p[0] << 8 | p[1]);
  e->address_net = 0;
  for (int i = 0; i < 4; ++i) reinterpret_cast<uint8_t*>(&e->address_net)[i] = p[2 + i];
  r->Skip(6);
  if (!r->ReadShort(&e->data_length)) return 0;
  // Set before the length is checked; the Skip below returns 0 if the data would run past the
  // reply.
  e->data = r->Current();
  return r->Skip(e->data_length);
}

// The order and width of the appended fields are the wire layout, so none can be moved or resized
// alone. The reader can be local because only the port number leaves this function.
int FactoryRequest::StartProcess(const std::string& process_name, const std::string& directory_address,
                                 const std::u16string& directory_path, const std::u16string& display_name,
                                 const std::string& extra_command_line) {
  WriteBuffer request(256);
  BeginLodestarMessage(request, kFactoryService, 2);
  request.AppendString(process_name);
  request.AppendByte(1);
  request.AppendString(extra_command_line);
  request.AppendLong(1000);
  request.AppendString(directory_address);
  request.AppendWString(display_name);
  request.AppendWString(directory_path);
  request.AppendByte(1);
  request.AppendByte(1);
  request.AppendByte(0);
  request.AppendShort(0);
  FinishLodestarMessage(request);

  ReadBuffer reader;
  if (!Exchange(request, kFactoryService, 1, &reader)) return 0;
  return ReadReply(&reader);
}

int FactoryRequest::ReadReply(ReadBuffer* reader) {
  int16_t status = 0;
  uint8_t count = 0;
  uint16_t port = 0;
  int ok = reader->ReadShort(&status);
  // A negative status is handled before the other fields are read, so an error reply that carries
  // nothing else is still reported with its status.
  if (ok && status < 0) {
    OnlineDiagnostic("Status error in start process: %d\n", status);
    return 0;
  }
  ok &= reader->ReadByte(&count);
  ok &= reader->ReadShort(&port);
  if (!ok || count != 1) {
    OnlineDiagnostic("Invalid message received from factory.\n");
    return 0;
  }
  if (status != 2) {
    OnlineDiagnostic("Factory error: %d\n", status);
    return 0;
  }
  return port;
}

// Created on the first call. All callers share one target and one reply buffer, so a new listing
// overwrites the data that entries of the previous one point to.
DirRequest& TheDirRequest() {
  static DirRequest request;
  return request;
}

}  // namespace kv

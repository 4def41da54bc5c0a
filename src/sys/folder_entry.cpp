#include "sys/folder_entry.h"

#include <winternl.h>

#include "sys/system_dlls.h"

namespace {

// The open options, as the file system takes them: the object itself where a reparse point is,
// synchronous calls on the handle, and the backup intent that CreateFileW gives folders.
constexpr ULONG OpenReparsePointItself = 0x00200000;
constexpr ULONG SynchronousCalls = 0x00000020;
constexpr ULONG BackupIntent = 0x00004000;
constexpr LONG StatusObjectNameNotFound = static_cast<LONG>(0xC0000034);
constexpr LONG StatusDeletePending = static_cast<LONG>(0xC0000056);

using OpenFileFunction = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG, ULONG);
using CreateFileFunction = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*,
                                        ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using StatusToErrorFunction = ULONG(NTAPI*)(LONG);

// The create's disposition and its option for a folder.
constexpr ULONG CreateNew = 2;
constexpr ULONG FolderOnly = 0x00000001;

// ntdll is in every process from its start, so nothing is loaded here, and a function is looked
// up at each call, which costs little beside the call itself. Only its open takes a name relative
// to a handle.
OpenFileFunction OpenFileCall() {
  return SystemDll::Lookup<OpenFileFunction>(GetModuleHandleW(L"ntdll.dll"), "NtOpenFile");
}

CreateFileFunction CreateFileCall() {
  return SystemDll::Lookup<CreateFileFunction>(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
}

SystemError ErrorOfStatus(LONG status) {
  const auto function =
      SystemDll::Lookup<StatusToErrorFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError");
  return Win32Error(function != nullptr ? function(status) : static_cast<DWORD>(ERROR_GEN_FAILURE));
}

// The name exactly as listed, matched exactly, inside the folder's handle. The attributes point
// at the text, so both are filled where they stay.
struct EntryName {
  UNICODE_STRING text = {};
  OBJECT_ATTRIBUTES attributes = {};
};

void NameEntry(HANDLE folder, std::wstring_view name, EntryName& entry) {
  entry.text.Buffer = const_cast<wchar_t*>(name.data());
  entry.text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  entry.text.MaximumLength = entry.text.Length;
  entry.attributes.Length = sizeof(entry.attributes);
  entry.attributes.RootDirectory = folder;
  entry.attributes.ObjectName = &entry.text;
}

}  // namespace

EntryOpenResult OpenFolderEntry(HANDLE folder, std::wstring_view name, DWORD access, UniqueFileHandle& entry) {
  entry.reset();
  const OpenFileFunction open = OpenFileCall();
  if (open == nullptr) {
    return {EntryOpen::Failed, Win32Error(ERROR_PROC_NOT_FOUND)};
  }
  EntryName entryName;
  NameEntry(folder, name, entryName);
  IO_STATUS_BLOCK io = {};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const LONG status =
      open(&opened, access | SYNCHRONIZE, &entryName.attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
           OpenReparsePointItself | SynchronousCalls | BackupIntent);
  if (status < 0) {
    return {IsVanishedStatus(status) ? EntryOpen::Vanished : EntryOpen::Failed, ErrorOfStatus(status)};
  }
  entry.reset(opened);
  return {EntryOpen::Opened, {}};
}

EntryOpenResult MakeFolderEntry(HANDLE folder, std::wstring_view name, DWORD access, UniqueFileHandle& entry) {
  entry.reset();
  const CreateFileFunction create = CreateFileCall();
  if (create == nullptr) {
    return {EntryOpen::Failed, Win32Error(ERROR_PROC_NOT_FOUND)};
  }
  EntryName entryName;
  NameEntry(folder, name, entryName);
  IO_STATUS_BLOCK io = {};
  HANDLE made = INVALID_HANDLE_VALUE;
  // No descriptor of its own: it inherits the folder's.
  const LONG status =
      create(&made, access | SYNCHRONIZE, &entryName.attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
             FILE_SHARE_READ | FILE_SHARE_WRITE, CreateNew, FolderOnly | SynchronousCalls | BackupIntent, nullptr, 0);
  if (status < 0) {
    return {EntryOpen::Failed, ErrorOfStatus(status)};
  }
  entry.reset(made);
  return {EntryOpen::Opened, {}};
}

bool IsVanishedStatus(LONG status) { return status == StatusObjectNameNotFound || status == StatusDeletePending; }

Result ReadEntryFacts(HANDLE object, EntryFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(object, &info)) {
    return Failed(LastSystemError());
  }
  facts.fileId = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  facts.attributes = info.dwFileAttributes;
  facts.links = info.nNumberOfLinks;
  return Succeeded();
}

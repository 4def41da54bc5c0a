#include "setup/data_folder.h"

#include <vector>

#include "product/product.h"
#include "setup/data_folder_trust.h"
#include "sys/file_identity.h"
#include "sys/folder_entry.h"
#include "sys/folder_walk.h"
#include "sys/private_folder.h"
#include "winint/product_key.h"
#include "winint/service_control.h"

namespace {

const DWORD ResetAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

DataFolderOutcome FailedWith(SystemError error) { return {DataFolderResult::Failed, error}; }

// The folder itself, never what a link there points to. Listing is an access to its data, so
// Windows holds everyone else to the handle's sharing: no delete, and so no rename either.
UniqueFileHandle OpenRoot(const std::wstring& dataFolder) {
  return UniqueFileHandle(CreateFileW(dataFolder.c_str(), ResetAccess | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A root that could not be opened so: refused when what is there is no folder to trust, and
// otherwise a failure with the open's error.
DataFolderOutcome UnopenedRoot(const std::wstring& dataFolder, const std::wstring& serviceSid, SystemError error) {
  const DataFolderLook look = LookAtDataFolder(dataFolder, serviceSid);
  const DataFolderResult refused = look.verdict;
  if (look.state == DataFolderState::Present && refused != DataFolderResult::Ready) {
    return {refused, {}};
  }
  return FailedWith(error);
}

std::optional<FileIdentity> IdentityOf(HANDLE root) {
  FileIdentity identity;
  return ReadFileIdentity(root, identity) ? std::optional<FileIdentity>(identity) : std::nullopt;
}

void Remember(const std::optional<FileIdentity>& identity) {
  if (identity) {
    // A value that is not written costs only a walk on the next run.
    static_cast<void>(RememberDataFolder(*identity));
  }
}

// Everything inside that is neither a link nor a file with a name elsewhere is owned by the
// administrators and keeps only what it inherits.
Result ResetContents(HANDLE root, const std::wstring& serviceSid) {
  struct Reset {
    const std::wstring* serviceSid;
  } reset{&serviceSid};
  const auto visit = [](void* context, const WalkedObject& object, bool& descend) {
    if (!IsResettableObject(object.attributes, object.links)) {
      return Succeeded();
    }
    descend = object.isFolder;
    return SetObjectSddl(object.handle, PrivateChildSddl(*static_cast<Reset*>(context)->serviceSid, object.isFolder));
  };
  return WalkFolderTree(root, ResetAccess, {&reset, visit});
}

// An existing folder that passed the check: the root gets the data folder's descriptor, and what
// is inside is taken over unless this is the folder that setup made or took over before.
DataFolderOutcome BringInLine(HANDLE root, const std::wstring& serviceSid, DataFolderResult verdict) {
  const std::optional<FileIdentity> identity = IdentityOf(root);
  // The root first: whatever the server creates while the walk runs inherits the new grants.
  if (const Result set = SetObjectSddl(root, DataFolderRootSddl(serviceSid)); !set) {
    return FailedWith(set.error);
  }
  if (MayLeaveContentsAsTheyAre(ReadRememberedDataFolder(), identity, verdict)) {
    return {DataFolderResult::Ready, {}};
  }
  if (const Result walked = ResetContents(root, serviceSid); !walked) {
    return FailedWith(walked.error);
  }
  Remember(identity);
  return {DataFolderResult::Ready, {}};
}

}  // namespace

PreparedDataFolder PrepareDataFolder(const std::wstring& dataFolder) {
  PreparedDataFolder prepared;
  const std::wstring serviceSid = ServiceAccountSid();
  if (serviceSid.empty()) {
    return prepared;
  }
  const Result made = CreateFolderWithSddl(dataFolder, DataFolderRootSddl(serviceSid));
  if (!made && made.error.code != ERROR_ALREADY_EXISTS) {
    prepared.outcome = FailedWith(made.error);
    return prepared;
  }
  UniqueFileHandle root = OpenRoot(dataFolder);
  if (!root) {
    prepared.outcome = UnopenedRoot(dataFolder, serviceSid, LastSystemError());
    return prepared;
  }
  // The folder may have appeared or changed since the opening looked (on a first installation,
  // at any time during the download), so it is judged again through the handle that holds it.
  const DataFolderResult verdict = JudgeDataFolderHandle(root.get(), dataFolder, serviceSid);
  if (verdict != DataFolderResult::Ready) {
    prepared.outcome = {verdict, {}};
    return prepared;
  }
  if (made) {
    Remember(IdentityOf(root.get()));
    prepared.outcome = {DataFolderResult::Ready, {}};
  } else {
    prepared.outcome = BringInLine(root.get(), serviceSid, verdict);
  }
  if (prepared.outcome.result == DataFolderResult::Ready) {
    prepared.root = std::move(root);
  }
  return prepared;
}

std::optional<DataFolderOutcome> SettingsFileRefusal(const SettingsFileLook& look) {
  if (look.listed && IsLinkedSettingsFile(look.listedAttributes, 1)) {
    return DataFolderOutcome{DataFolderResult::SettingsAreLinks, {}};
  }
  if (look.open == EntryOpen::Vanished) {
    return std::nullopt;
  }
  if (look.open == EntryOpen::Failed || !look.read) {
    return FailedWith(look.error);
  }
  if (IsLinkedSettingsFile(look.attributes, look.links)) {
    return DataFolderOutcome{DataFolderResult::SettingsAreLinks, {}};
  }
  return std::nullopt;
}

DataFolderOutcome CheckBeforeRegistration(HANDLE root, const std::wstring& dataFolder) {
  const DataFolderResult verdict = JudgeDataFolderHandle(root, dataFolder, ServiceAccountSid());
  if (verdict != DataFolderResult::Ready) {
    return {verdict, {}};
  }
  std::vector<ListedEntry> listing;
  if (const Result listed = ListFolder(root, listing); !listed) {
    return FailedWith(listed.error);
  }
  for (const wchar_t* name : {ServerSettingsFile, ServerSettingsTempFile}) {
    SettingsFileLook look;
    for (const ListedEntry& entry : listing) {
      if (CompareStringOrdinal(entry.name.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) {
        look.listed = true;
        look.listedAttributes |= entry.attributes;
      }
    }
    UniqueFileHandle file;
    const EntryOpenResult opened = OpenFolderEntry(root, name, FILE_READ_ATTRIBUTES, file);
    look.open = opened.outcome;
    look.error = opened.error;
    EntryFacts facts;
    if (opened.outcome == EntryOpen::Opened) {
      const Result read = ReadEntryFacts(file.get(), facts);
      look.read = static_cast<bool>(read);
      look.error = read.error;
      look.attributes = facts.attributes;
      look.links = facts.links;
    }
    if (auto refusal = SettingsFileRefusal(look)) {
      return *refusal;
    }
  }
  return {DataFolderResult::Ready, {}};
}

DataFolderOutcome HoldLogsFolder(HANDLE root, UniqueFileHandle& held) {
  held.reset();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EntryOpenResult opened = OpenFolderEntry(root, ServerLogsFolder, FILE_LIST_DIRECTORY, held);
    if (opened.outcome == EntryOpen::Vanished) {
      opened = MakeFolderEntry(root, ServerLogsFolder, FILE_LIST_DIRECTORY, held);
      // Made by someone else meanwhile: opened as it is on the second attempt.
      if (opened.outcome == EntryOpen::Failed && opened.error.code == ERROR_ALREADY_EXISTS) {
        continue;
      }
    }
    if (opened.outcome == EntryOpen::Opened) {
      return {DataFolderResult::Ready, {}};
    }
    return FailedWith(opened.error);
  }
  return FailedWith(Win32Error(ERROR_ALREADY_EXISTS));
}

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

DataDirResult FromVerdict(DataFolderVerdict verdict) {
  switch (verdict) {
    case DataFolderVerdict::Trusted:
      break;
    case DataFolderVerdict::NotAnAdministratorsFolder:
      return DataDirResult::NotAnAdministratorsFolder;
    case DataFolderVerdict::OthersMayChangeIt:
      return DataDirResult::OthersMayChangeIt;
  }
  return DataDirResult::Ready;
}

DataDirOutcome FailedWith(SystemError error) { return {DataDirResult::Failed, error}; }

// The folder itself, never what a link there points to. Listing is an access to its data, so
// Windows holds everyone else to the handle's sharing: no delete, and so no rename either.
UniqueFileHandle OpenRoot(const std::wstring& dataDir) {
  return UniqueFileHandle(CreateFileW(dataDir.c_str(), ResetAccess | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A root that could not be opened so: refused when what is there is no folder to trust, and
// otherwise a failure with the open's error.
DataDirOutcome UnopenedRoot(const std::wstring& dataDir, const std::wstring& serviceSid, SystemError error) {
  const DataFolderLook look = LookAtDataFolder(dataDir, serviceSid);
  const DataDirResult refused = FromVerdict(look.verdict);
  if (look.state == DataFolderState::Present && refused != DataDirResult::Ready) {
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
DataDirOutcome BringInLine(HANDLE root, const std::wstring& serviceSid, DataFolderVerdict verdict) {
  const std::optional<FileIdentity> identity = IdentityOf(root);
  // The root first: whatever the server creates while the walk runs inherits the new grants.
  if (const Result set = SetObjectSddl(root, DataFolderRootSddl(serviceSid)); !set) {
    return FailedWith(set.error);
  }
  if (MayLeaveContentsAsTheyAre(ReadRememberedDataFolder(), identity, verdict)) {
    return {DataDirResult::Ready, {}};
  }
  if (const Result walked = ResetContents(root, serviceSid); !walked) {
    return FailedWith(walked.error);
  }
  Remember(identity);
  return {DataDirResult::Ready, {}};
}

}  // namespace

PreparedDataDir PrepareDataDir(const std::wstring& dataDir) {
  PreparedDataDir prepared;
  const std::wstring serviceSid = ServiceAccountSid();
  if (serviceSid.empty()) {
    return prepared;
  }
  const Result made = CreateFolderWithSddl(dataDir, DataFolderRootSddl(serviceSid));
  if (!made && made.error.code != ERROR_ALREADY_EXISTS) {
    prepared.outcome = FailedWith(made.error);
    return prepared;
  }
  UniqueFileHandle root = OpenRoot(dataDir);
  if (!root) {
    prepared.outcome = UnopenedRoot(dataDir, serviceSid, LastSystemError());
    return prepared;
  }
  // The folder may have appeared or changed since the opening looked (on a first installation,
  // at any time during the download), so it is judged again through the handle that holds it.
  const DataFolderVerdict verdict = JudgeDataFolderHandle(root.get(), dataDir, serviceSid);
  if (verdict != DataFolderVerdict::Trusted) {
    prepared.outcome = {FromVerdict(verdict), {}};
    return prepared;
  }
  if (made) {
    Remember(IdentityOf(root.get()));
    prepared.outcome = {DataDirResult::Ready, {}};
  } else {
    prepared.outcome = BringInLine(root.get(), serviceSid, verdict);
  }
  if (prepared.outcome.result == DataDirResult::Ready) {
    prepared.root = std::move(root);
  }
  return prepared;
}

std::optional<DataDirOutcome> SettingsFileRefusal(const SettingsFileLook& look) {
  if (look.listed && IsLinkedSettingsFile(look.listedAttributes, 1)) {
    return DataDirOutcome{DataDirResult::SettingsAreLinks, {}};
  }
  if (look.open == EntryOpen::Vanished) {
    return std::nullopt;
  }
  if (look.open == EntryOpen::Failed || !look.read) {
    return FailedWith(look.error);
  }
  if (IsLinkedSettingsFile(look.attributes, look.links)) {
    return DataDirOutcome{DataDirResult::SettingsAreLinks, {}};
  }
  return std::nullopt;
}

DataDirOutcome CheckBeforeRegistration(HANDLE root, const std::wstring& dataDir) {
  const DataDirResult verdict = FromVerdict(JudgeDataFolderHandle(root, dataDir, ServiceAccountSid()));
  if (verdict != DataDirResult::Ready) {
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
  return {DataDirResult::Ready, {}};
}

DataDirOutcome HoldLogsFolder(HANDLE root, UniqueFileHandle& held) {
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
      return {DataDirResult::Ready, {}};
    }
    return FailedWith(opened.error);
  }
  return FailedWith(Win32Error(ERROR_ALREADY_EXISTS));
}

std::optional<std::wstring> DataDirProblem(DataDirResult result, const std::wstring& dataDir) {
  switch (result) {
    case DataDirResult::Ready:
      break;
    case DataDirResult::NotAnAdministratorsFolder:
      return UntrustedDataFolderMessage(DataFolderVerdict::NotAnAdministratorsFolder, dataDir);
    case DataDirResult::OthersMayChangeIt:
      return UntrustedDataFolderMessage(DataFolderVerdict::OthersMayChangeIt, dataDir);
    case DataDirResult::SettingsAreLinks:
      return L"The server's settings in " + dataDir +
             L" are a link, so they weren't used. Move them out of the way and run this again.";
    case DataDirResult::Failed:
      return L"Couldn't make the server's data folder private: " + dataDir;
  }
  return std::nullopt;
}

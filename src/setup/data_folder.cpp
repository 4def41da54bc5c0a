#include "setup/data_folder.h"

#include <windows.h>

#include "setup/data_folder_trust.h"
#include "sys/folder_walk.h"
#include "sys/handles.h"
#include "sys/private_folder.h"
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

}  // namespace

DataDirResult PrepareDataDir(const std::wstring& dataDir) {
  const std::wstring serviceSid = ServiceAccountSid();
  if (serviceSid.empty()) {
    return DataDirResult::Failed;
  }
  const Result made = CreateFolderWithSddl(dataDir, PrivateFolderSddl(serviceSid));
  if (made) {
    return DataDirResult::Ready;
  }
  if (made.error.code != ERROR_ALREADY_EXISTS) {
    return DataDirResult::Failed;
  }
  // The folder may have appeared or changed since the opening looked (on a first installation,
  // at any time during the download), so it is judged again through the handle that then
  // changes it.
  const UniqueFileHandle root = OpenObjectItself(dataDir, ResetAccess | FILE_LIST_DIRECTORY);
  if (!root) {
    const DataFolderLook look = LookAtDataFolder(dataDir, serviceSid);
    const DataDirResult refused = FromVerdict(look.verdict);
    return look.state == DataFolderState::Present && refused != DataDirResult::Ready ? refused : DataDirResult::Failed;
  }
  const DataDirResult verdict = FromVerdict(JudgeDataFolderHandle(root.get(), dataDir, serviceSid));
  if (verdict != DataDirResult::Ready) {
    return verdict;
  }
  // The root first: whatever the server creates while the walk runs inherits the new grants.
  if (!SetObjectSddl(root.get(), PrivateFolderSddl(serviceSid))) {
    return DataDirResult::Failed;
  }
  const bool walked = WalkFolderTree(root.get(), ResetAccess, [&](const WalkedObject& object, bool& descend) {
    if (!IsResettableObject(object.attributes, object.links)) {
      return true;
    }
    descend = object.isFolder;
    return SetObjectSddl(object.handle, PrivateChildSddl(serviceSid, object.isFolder));
  });
  return walked ? DataDirResult::Ready : DataDirResult::Failed;
}

std::optional<std::wstring> DataDirProblem(DataDirResult result, const std::wstring& dataDir) {
  switch (result) {
    case DataDirResult::Ready:
      break;
    case DataDirResult::NotAnAdministratorsFolder:
      return UntrustedDataFolderMessage(DataFolderVerdict::NotAnAdministratorsFolder, dataDir);
    case DataDirResult::OthersMayChangeIt:
      return UntrustedDataFolderMessage(DataFolderVerdict::OthersMayChangeIt, dataDir);
    case DataDirResult::Failed:
      return L"Couldn't make the server's data folder private: " + dataDir;
  }
  return std::nullopt;
}

#include "sys/file_identity.h"

#include <algorithm>

Result ReadFileIdentity(HANDLE object, FileIdentity& identity) {
  // The 128-bit form, as file systems with wide IDs need; the 32-bit serial of the older call
  // could also repeat across volumes.
  FILE_ID_INFO info = {};
  if (!GetFileInformationByHandleEx(object, FileIdInfo, &info, sizeof(info))) {
    return Failed(LastSystemError());
  }
  identity.volume = info.VolumeSerialNumber;
  std::copy(std::begin(info.FileId.Identifier), std::end(info.FileId.Identifier), identity.fileId.begin());
  return Succeeded();
}

// Reading command arguments. Arguments are read in their documented order and
// the first one that is missing or of the wrong JSON type ends the call with a
// text naming the argument, the command and the problem. Unknown keys are ignored.
#pragma once

#include <expected>
#include <string>

#include "contract/wire.hpp"

namespace skiff::contract {

template <class T>
using Decoded = std::expected<T, std::string>;

Decoded<PreviewFileArgs> decodePreviewFile(const Json& args);
Decoded<GetFileDetailsArgs> decodeGetFileDetails(const Json& args);
Decoded<HashFileArgs> decodeHashFile(const Json& args);
Decoded<FindExistingPathsArgs> decodeFindExistingPaths(const Json& args);
Decoded<PingArgs> decodePing(const Json& args);
Decoded<UploadArgs> decodeUpload(const Json& args);
Decoded<CancelUploadArgs> decodeCancelUpload(const Json& args);
Decoded<PresignArgs> decodePresign(const Json& args);
Decoded<PingArgs> decodeCheck(const Json& args);
Decoded<DeleteObjectArgs> decodeDeleteObject(const Json& args);
Decoded<ResumeUploadArgs> decodeResumeUpload(const Json& args);
Decoded<DiscardUploadArgs> decodeDiscardUpload(const Json& args);
Decoded<ListObjectsArgs> decodeListObjects(const Json& args);
Decoded<DeleteObjectsArgs> decodeDeleteObjects(const Json& args);
Decoded<HeadObjectArgs> decodeHeadObject(const Json& args);
Decoded<CopyObjectArgs> decodeCopyObject(const Json& args);
Decoded<DownloadObjectArgs> decodeDownloadObject(const Json& args);
Decoded<CancelDownloadArgs> decodeCancelDownload(const Json& args);

}  // namespace skiff::contract

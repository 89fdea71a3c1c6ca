// libwebp's objects held so that they are freed on every way out.
#pragma once

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

namespace skiff::shell {
namespace webp_release {

struct Picture {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct MemoryWriter {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
struct Mux {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
struct AnimEncoder {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};
struct AnimDecoder {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

}  // namespace webp_release

// The pixels a picture imported (the picture itself lives on the stack).
using HeldPicture = std::unique_ptr<WebPPicture, webp_release::Picture>;
using HeldMemoryWriter = std::unique_ptr<WebPMemoryWriter, webp_release::MemoryWriter>;
using HeldMux = std::unique_ptr<WebPMux, webp_release::Mux>;
using HeldAnimEncoder = std::unique_ptr<WebPAnimEncoder, webp_release::AnimEncoder>;
using HeldAnimDecoder = std::unique_ptr<WebPAnimDecoder, webp_release::AnimDecoder>;

}  // namespace skiff::shell

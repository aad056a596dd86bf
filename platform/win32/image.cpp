// Pictures of one's own in PNG, JPEG, GIF and WebP, decoded by the Windows Imaging Component.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <wincodec.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/picture.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
struct TCom {
  T* P = nullptr;
  ~TCom() {
    if (P) P->Release();
  }
  T** operator&() { return &P; }
  T* operator->() const { return P; }
};

std::string Hex(HRESULT Result) {
  char text[16];
  wsprintfA(text, "0x%08lX", static_cast<unsigned long>(Result));
  return text;
}

}  // namespace

namespace backend::sys {

bool DecodePicture(const uint8_t* Data, size_t Size, TPictureKind Kind, TPicture& Out,
                   std::string& Why) {
  const std::string kind = PictureKindName(Kind);
  if (Kind == TPictureKind::Unknown || Kind == TPictureKind::Bmp || Size > 0xFFFFFFFFu) {
    Why = "it is not a PNG, JPEG, GIF or WebP picture";
    return false;
  }
  // COM for this thread, if it has none yet; one set up in another mode serves as well.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  struct TComUser {
    bool Ours;
    ~TComUser() {
      if (Ours) CoUninitialize();
    }
  } user{SUCCEEDED(com)};

  bool ok = false;
  {
    TCom<IWICImagingFactory> factory;
    TCom<IWICStream> stream;
    TCom<IWICBitmapDecoder> decoder;
    TCom<IWICBitmapFrameDecode> frame;
    TCom<IWICFormatConverter> converter;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
      Why = "the system's picture decoders can't be had (" + Hex(hr) + ")";
      return false;
    }
    hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) {
      hr = stream->InitializeFromMemory(const_cast<BYTE*>(Data), static_cast<DWORD>(Size));
    }
    if (SUCCEEDED(hr)) {
      hr = factory->CreateDecoderFromStream(stream.P, nullptr, WICDecodeMetadataCacheOnDemand,
                                            &decoder);
      if (hr == WINCODEC_ERR_COMPONENTNOTFOUND) {
        Why = kind + " pictures can't be decoded on this system (it has no " + kind + " codec)";
        return false;
      }
    }
    // The first frame, of an animation too.
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    UINT w = 0, h = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&w, &h);
    if (SUCCEEDED(hr) && static_cast<int64_t>(w) * h > MaxOwnPicturePixels) {
      Why = "it has more than 4096 x 4096 pixels";
      return false;
    }
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
    // Straight, not premultiplied, alpha: each pixel is laid over black here.
    if (SUCCEEDED(hr)) {
      hr = converter->Initialize(frame.P, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    std::vector<uint8_t> bgra;
    if (SUCCEEDED(hr) && w > 0 && h > 0) {
      bgra.resize(static_cast<size_t>(w) * h * 4);
      hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data());
    }
    if (FAILED(hr)) {
      Why = "the " + kind + " decoder refuses it (" + Hex(hr) + ")";
      return false;
    }
    Out.Width = static_cast<int32_t>(w);
    Out.Height = static_cast<int32_t>(h);
    Out.Pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < Out.Pixels.size(); i++) {
      const uint8_t* p = &bgra[i * 4];
      Out.Pixels[i] =
          OverBlack(uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
    ok = true;
  }
  return ok;
}

}  // namespace backend::sys

// The main form: the drawing area, the frame timer and their handlers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dx.h"
#include "platform/forms.h"

class TMain : public TForm {
 public:
  TMain();

  TDXDraw DXDraw{*this};
  TDXTimer DXTimer{*this};

  void FormCreate(TObject* Sender);
  void DXDrawInitialize(TObject* Sender);  // the work is raster/'s
  void DXDrawFinalize(TObject* Sender);
  // A picture the user hands in at run time becomes that slot's picture.
  bool DXDrawPicture(TObject* Sender, int32_t Slot, const TPicture& Picture);
  // The picture frame at a client point, for a picture dropped there: PictureRects' own test.
  int32_t DXDrawPictureSlotAt(const TObject* Sender, TPoint Client) const;
  void DXTimerTimer(TObject* Sender, int32_t LagCount);
};

extern TMain* Main;
extern std::string AppPath;    // the executable's directory, ending in the separator
extern std::string ImagePath;  // AppPath + "Img" + the separator: Img/, or Img\ on Windows
// A folder of pictures of one's own (--img), ending in a separator; "" for none.
extern std::string OwnImagePath;

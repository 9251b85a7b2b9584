// The loader's tests use gdk-pixbuf as a program would, with the build
// tree's loader cache and MIME type: nothing has to be installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PixbufSupport.h"

int main(int argc, char** argv) {
  setenv("GDK_PIXBUF_MODULE_FILE", FLIC_LOADER_CACHE, 1);
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const std::string system =
      dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  setenv("XDG_DATA_DIRS", (std::string(FLIC_MIME_DATA) + ":" + system).c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: Apache-2.0
// Stand-in for libqpdf 11.3's <qpdf/JSON.hh> in the libFuzzer build only (see
// fuzz/CMakeLists.txt). The real header does not compile under clang in C++20 mode
// against libstdc++ 12; the reader never uses qpdf's JSON class, and the one qpdf header
// it includes that names the class (QPDFObjectHandle.hh) only declares member functions
// returning it, for which a declaration is enough. The includes are the real header's,
// so everything else that qpdf's headers get through it stays available.
#ifndef VELTRA_FUZZ_QPDF_JSON_STUB_HH
#define VELTRA_FUZZ_QPDF_JSON_STUB_HH

#include <qpdf/DLL.h>
#include <qpdf/PointerHolder.hh>
#include <qpdf/Types.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class JSON;

#endif

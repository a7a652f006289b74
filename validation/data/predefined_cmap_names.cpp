// SPDX-License-Identifier: Apache-2.0
// The predefined CMap names of ISO 32000-1:2008, Table 118: the CMaps a PDF/A-2 or -3
// file may name without embedding them.
#include <algorithm>
#include <string_view>

#include "fonts/predefined_cmaps.hpp"

namespace veltra {
namespace {

// ISO 32000-1:2008, Table 118, sorted byte-wise.
constexpr std::string_view table_118_names[] = {
    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",   "90pv-RKSJ-H",
    "Add-RKSJ-H",     "Add-RKSJ-V",     "B5pc-H",         "B5pc-V",         "CNS-EUC-H",      "CNS-EUC-V",
    "ETen-B5-H",      "ETen-B5-V",      "ETenms-B5-H",    "ETenms-B5-V",    "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",     "Ext-RKSJ-V",     "GB-EUC-H",       "GB-EUC-V",       "GBK-EUC-H",      "GBK-EUC-V",
    "GBK2K-H",        "GBK2K-V",        "GBKp-EUC-H",     "GBKp-EUC-V",     "GBpc-EUC-H",     "GBpc-EUC-V",
    "H",              "HKscs-B5-H",     "HKscs-B5-V",     "Identity-H",     "Identity-V",     "KSC-EUC-H",
    "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",    "KSCpc-EUC-H",
    "UniCNS-UCS2-H",  "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H",   "UniGB-UCS2-V",
    "UniGB-UTF16-H",  "UniGB-UTF16-V",  "UniJIS-UCS2-H",  "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniKS-UTF16-H",  "UniKS-UTF16-V",
    "V",
};
static_assert(std::ranges::is_sorted(table_118_names), "Table 118 names must stay sorted");

}  // namespace

bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    return std::ranges::binary_search(table_118_names, name);
}

}  // namespace veltra

// The catalog's XMP metadata packet: decoding, encoding detection and RDF parsing.
#pragma once

namespace veltra {

// The parsed XMP packet of the catalog's /Metadata stream.
struct XmpMetadata {};

}  // namespace veltra

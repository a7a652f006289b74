// SPDX-License-Identifier: Apache-2.0
// The PDF object reader: the only door to libqpdf. Nothing outside pdf_reader.cpp
// includes a qpdf header or sees a qpdf exception. Every value read from the file is
// treated as hostile: accessors return std::optional instead of assuming a type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/object_id.hpp"
#include "reader/input_file.hpp"

namespace veltra {

class PdfReaderDocument;

enum class PdfObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Stream,
};

// Outcome of decoding a stream's filter chain under a byte cap.
struct StreamDecodeResult {
    enum class Status : std::uint8_t {
        Ok,             // `data` holds the fully decoded bytes
        LimitExceeded,  // decoded output would exceed the cap; `data` is empty
        Unfilterable,   // a filter the reader cannot decode (or a bad parameter); `data` is empty
        Failed,         // the filter data is corrupt; `data` is empty, `error` says why
    };
    Status status = Status::Ok;
    std::string data;
    std::string error;  // the reader's reason, without its file-description prefix
};

// The predictor parameters of a FlateDecode stream (ISO 32000-1, 7.4.4.4, Table 8).
struct FlatePredictor {
    std::uint64_t predictor = 1;  // 1: none; 2: TIFF; 10 to 15: PNG
    std::uint64_t colors = 1;
    std::uint64_t bits_per_component = 8;
    std::uint64_t columns = 1;
};

// Inflates `data` and undoes its predictor, producing at most `max_bytes` bytes. For
// data read before any document is loaded (the raw scan's cross-reference streams).
StreamDecodeResult decode_flate_bytes(std::span<const std::uint8_t> data, const FlatePredictor& predictor,
                                      std::uint64_t max_bytes);

// A handle on one object of a loaded document (or a direct object inside one).
// Cheap to copy. Indirect handles resolve on access; a reference to an object that
// is not in the cross-reference table reads as null.
class PdfObject {
public:
    PdfObject();  // null
    PdfObject(const PdfObject&);
    PdfObject& operator=(const PdfObject&);
    PdfObject(PdfObject&&) noexcept;
    PdfObject& operator=(PdfObject&&) noexcept;
    ~PdfObject();

    // Kind of the resolved value.
    PdfObjectKind kind() const;
    bool is_null() const { return kind() == PdfObjectKind::Null; }
    bool is_dictionary() const { return kind() == PdfObjectKind::Dictionary; }
    bool is_stream() const { return kind() == PdfObjectKind::Stream; }
    bool is_array() const { return kind() == PdfObjectKind::Array; }

    // Set when this handle was reached through an indirect reference.
    bool is_indirect() const;
    std::optional<PdfObjectId> object_id() const;

    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_integer() const;
    // An integer or a real; reals are converted from their decimal text.
    std::optional<double> as_number() const;
    // The real's text as written in the file (reals only).
    std::optional<std::string> real_text() const;
    // Names without the leading slash, #-escapes decoded; raw bytes.
    std::optional<std::string> as_name() const;
    // String bytes (literal or hexadecimal form), after decryption.
    std::optional<std::string> as_string() const;

    // Arrays.
    std::size_t array_size() const;  // 0 for a non-array
    PdfObject array_item(std::size_t index) const;  // null when out of range
    // A direct copy of this array with the item at `index` replaced; the array itself
    // when it is none or `index` is out of range. The document is never changed.
    PdfObject with_array_item(std::size_t index, const PdfObject& value) const;

    // A direct name object (without the slash, bytes as decoded) that belongs to no
    // document: for values that stand for a name the file does not write.
    static PdfObject make_name(std::string_view name);

    // Dictionaries; for a stream these read its dictionary. Keys are written without
    // the leading slash, like names: get("Type"). A key is present when it exists and
    // its value is not null (a reference to a missing object reads as null).
    bool has_key(std::string_view key) const;
    PdfObject get(std::string_view key) const;  // null when absent
    // The id the entry `key` refers to when its value is a reference, also when the
    // referenced object does not exist (such an entry is not present for has_key).
    std::optional<PdfObjectId> reference_at(std::string_view key) const;
    std::vector<std::string> keys() const;      // sorted byte-wise
    // The present entries, in the order of keys(), read in one pass: cheaper than
    // keys() and a get() per key for walks over every value.
    std::vector<std::pair<std::string, PdfObject>> entries() const;
    // The values of entries() alone.
    std::vector<PdfObject> values() const;
    std::optional<std::string> get_type() const;  // the /Type name
    std::size_t dictionary_size() const;

    // Streams.
    PdfObject stream_dictionary() const;
    // Decodes every filter of the chain, never producing more than `max_bytes`.
    // Lossless filters only: a chain with DCTDecode (lossy image data), CCITTFax, JBIG2,
    // JPX, an unknown filter, or /Crypt in an unencrypted document is Unfilterable.
    // Data a decoder had to stop short on (e.g. truncated Flate data) is Failed.
    StreamDecodeResult decode(std::uint64_t max_bytes) const;
    // The stream's data as stored (after decryption, before filters).
    std::optional<std::string> raw_data() const;
    // Decodes the leading filters of the chain that the reader can run on their own
    // (Flate without a predictor, RunLength) and stops at the first other filter,
    // leaving the data as it is at that point: how an image's JPXDecode data is reached
    // behind a compression filter. Never produces more than `max_bytes`.
    StreamDecodeResult decode_leading_filters(std::uint64_t max_bytes) const;

private:
    friend class PdfReaderDocument;
    struct Handle;
    explicit PdfObject(const Handle& handle);
    // Holds one QPDFObjectHandle in place, so handles cost no allocation.
    alignas(8) unsigned char storage_[16];
    const Handle& handle() const;
    Handle& handle();
};

// How a document was loaded.
enum class LoadMode : std::uint8_t { Strict, Lenient };

// A loaded document. Owns the reader's state; PdfObject handles taken from it must not
// outlive it.
class PdfReaderDocument {
public:
    PdfReaderDocument(PdfReaderDocument&&) noexcept;
    PdfReaderDocument& operator=(PdfReaderDocument&&) noexcept;
    ~PdfReaderDocument();

    PdfObject trailer() const;
    std::string version() const;  // the header version text as the reader reports it, e.g. "1.4"
    LoadMode load_mode() const;

    // Objects of the cross-reference table, in (number, generation) order.
    const std::vector<PdfObjectId>& object_ids() const;
    std::uint64_t object_count() const { return object_ids().size(); }
    bool contains(PdfObjectId id) const;
    // The object, or null when it is not in the cross-reference table.
    PdfObject object(PdfObjectId id) const;

    bool is_encrypted() const;

    // Set when the file is encrypted in a way the reader cannot open (a user password
    // is needed, or the security handler or its parameters are unsupported): it was
    // then loaded with its /Encrypt entry hidden, so objects read but strings and
    // streams stay enciphered. The encryption dictionary is still reachable here.
    bool encryption_unavailable() const;
    PdfObject hidden_encryption_dictionary() const;  // null unless encryption_unavailable()

private:
    friend struct PdfReaderLoader;
    struct State;
    explicit PdfReaderDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct ReaderOptions {
    // Cap on the decoded bytes of any one stream the reader inflates, including the
    // object streams it reads while loading.
    std::uint64_t max_decoded_stream_size = 0;
    // The paging of the original input when it is a mapped file: the reader gives the
    // pages it read back as it goes (it reads objects all over the file).
    const InputPaging* paging = nullptr;
};

// Loads from memory: a strict attempt on `original` first (no recovery, every object
// resolved, any warning a failure), then a lenient one (recovery on) on `repaired`, the
// copy in which known syntax defects were corrected. Both byte ranges must outlive the
// document. Throws PdfError::Parse, with the strict attempt's text when both fail, or
// with a decompression-limit cause when a stream inflated while loading exceeds the cap.
// When both attempts fail on a file with an /Encrypt entry, a last lenient attempt
// loads a copy in which that entry is hidden (see encryption_unavailable()).
PdfReaderDocument load_pdf(std::span<const std::uint8_t> original, std::span<const std::uint8_t> repaired,
                           const ReaderOptions& options);

// Makes the repaired copy of the input for the lenient attempt; an empty vector when
// the input needs no repair (the lenient attempt then reads the input itself).
using RepairedCopy = std::function<std::vector<std::uint8_t>()>;

// As above, with the repaired copy made only when the strict attempt fails, and owned
// by the document from then on. Only `original` must outlive the document.
PdfReaderDocument load_pdf(std::span<const std::uint8_t> original, const RepairedCopy& make_repaired,
                           const ReaderOptions& options);

}  // namespace veltra

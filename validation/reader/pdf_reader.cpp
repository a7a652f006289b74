// SPDX-License-Identifier: Apache-2.0
// The PDF object reader on libqpdf 11.3. This is the only file that includes qpdf
// headers, and the only place that catches qpdf's exceptions: every public function
// here either returns a value or throws PdfError, nothing else.
//
// Decode level: every stream is decoded at qpdf_dl_specialized. That covers the
// general-purpose filters (Flate, LZW, ASCII85, ASCIIHex, each with its predictors)
// and the lossless RunLengthDecode, which fonts, content and metadata streams may use.
// It is also the level qpdf itself uses for object streams, so the loading cap sees
// exactly the bytes qpdf will parse. DCTDecode is left alone (qpdf decodes it only at
// qpdf_dl_all): the checks never need image samples, and decoding JPEG data would
// cost memory for nothing. Such streams report Unfilterable, like CCITTFax, JBIG2
// and JPX, which qpdf cannot decode at any level.

#include "reader/pdf_reader.hpp"

#include <qpdf/Constants.h>
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "reader/lexer.hpp"

namespace veltra {

// ---------------------------------------------------------------------------
// Helpers shared by objects and documents
// ---------------------------------------------------------------------------
namespace {

// The name given to qpdf for the input. qpdf puts it in front of every message; we
// strip it again so that report texts do not depend on it.
constexpr std::string_view kInputDescription = "veltra input";

constexpr qpdf_stream_decode_level_e kDecodeLevel = qpdf_dl_specialized;

// The name that replaces /Encrypt in a copy of a file whose encryption the reader
// cannot open. Same length, so every byte offset of the file stays valid.
constexpr std::string_view kEncryptKey = "/Encrypt";
constexpr std::string_view kHiddenEncryptKey = "/Encrypx";
static_assert(kEncryptKey.size() == kHiddenEncryptKey.size());

// A copy of the bytes with every /Encrypt name token (in the trailer and in
// cross-reference stream dictionaries alike) renamed in place. Empty when the file
// has no such token.
std::vector<std::uint8_t> with_encrypt_key_hidden(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::uint8_t> copy;
    for (std::size_t at = text.find(kEncryptKey); at != std::string_view::npos;
         at = text.find(kEncryptKey, at + kEncryptKey.size())) {
        const std::size_t end = at + kEncryptKey.size();
        // /EncryptMetadata and other longer names are different tokens.
        if (end < bytes.size() && !is_pdf_token_end(bytes[end])) continue;
        if (copy.empty()) copy.assign(bytes.begin(), bytes.end());
        std::copy(kHiddenEncryptKey.begin(), kHiddenEncryptKey.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return copy;
}

// Filters qpdf decodes at kDecodeLevel, with the abbreviations it expands. Only used
// to name the culprit when a stream is unfilterable; qpdf decides filterability.
constexpr std::array<std::string_view, 11> kDecodableFilters = {
    "/FlateDecode", "/Fl",  "/LZWDecode",       "/LZW", "/ASCII85Decode", "/A85",
    "/ASCIIHexDecode", "/AHx", "/RunLengthDecode", "/RL",  "/Crypt",
};

// A qpdf message without the input description in front, e.g.
// "veltra input (offset 12): xref not found" -> "(offset 12): xref not found" and
// "veltra input object stream 5 (offset 3): ..." -> "object stream 5 (offset 3): ...".
std::string strip_description(const QPDFExc& error) {
    std::string text = error.what();
    if (!error.getFilename().empty() && text.starts_with(kInputDescription)) {
        text.erase(0, kInputDescription.size());
        std::size_t start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == ':')) ++start;
        text.erase(0, start);
    }
    if (text.empty()) text = error.getMessageDetail();
    return text;
}

// Takes the warnings qpdf has stored so far (it stores every one, even when
// suppressed, and never forgets them otherwise) and returns the first one's text.
std::string drain_warnings(QPDF& qpdf) {
    std::vector<QPDFExc> warnings = qpdf.getWarnings();
    return warnings.empty() ? std::string() : strip_description(warnings.front());
}

void drain_warnings_of(const QPDFObjectHandle& object) {
    if (QPDF* owner = object.getOwningQPDF()) (void)drain_warnings(*owner);
}

// A terminal pipeline that keeps at most `cap` bytes. Past the cap it records the
// overflow and throws, which stops the decoder feeding it. qpdf catches that
// exception inside pipeStreamData, so the caller must read `exceeded()` afterwards.
class CappedSink final : public Pipeline {
public:
    explicit CappedSink(std::uint64_t cap) : Pipeline("veltra capped sink", nullptr), cap_(cap) {}

    void write(unsigned char const* data, size_t len) override {
        if (exceeded_) throw std::length_error("decoded stream exceeds the cap");
        if (len > cap_ - data_.size()) {  // data_.size() never exceeds cap_
            exceeded_ = true;
            data_.clear();
            data_.shrink_to_fit();
            throw std::length_error("decoded stream exceeds the cap");
        }
        data_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

    bool exceeded() const { return exceeded_; }
    std::string take() { return std::move(data_); }

private:
    std::uint64_t cap_;
    bool exceeded_ = false;
    std::string data_;
};

// Pushes the stream's data through qpdf's decoders into a CappedSink. qpdf stores the
// reason of a decoder failure as a warning only when asked not to suppress warnings;
// its QPDF object still prints nothing (setSuppressWarnings plus a discarding logger),
// so we ask for the warning and drain it.
struct PipeOutcome {
    bool filterable = false;  // qpdf knows every filter and parameter at kDecodeLevel
    bool succeeded = false;   // the whole chain ran to its end
    bool exceeded = false;    // the sink hit its cap
    std::string data;
    std::string warning;      // first warning issued meanwhile, prefix stripped
};

PipeOutcome pipe_capped(QPDFObjectHandle& stream, std::uint64_t cap, qpdf_stream_decode_level_e level) {
    PipeOutcome outcome;
    QPDF* owner = stream.getOwningQPDF();
    if (owner != nullptr) (void)drain_warnings(*owner);  // not ours to report
    // With a null pipeline qpdf only answers whether it would filter at this level.
    outcome.filterable =
        level == qpdf_dl_none || stream.pipeStreamData(nullptr, nullptr, 0, level, false, false);
    if (owner != nullptr) outcome.warning = drain_warnings(*owner);
    if (!outcome.filterable) return outcome;

    CappedSink sink(cap);
    bool filtered = false;
    outcome.succeeded = stream.pipeStreamData(&sink, &filtered, 0, level, false, false);
    if (level != qpdf_dl_none && !filtered) outcome.succeeded = false;
    outcome.exceeded = sink.exceeded();
    if (owner != nullptr) outcome.warning = drain_warnings(*owner);
    if (outcome.succeeded && !outcome.exceeded) outcome.data = sink.take();
    return outcome;
}

// The stream's /Filter as a list of names; nullopt when it is neither a name nor an
// array of names.
std::optional<std::vector<std::string>> filter_names(QPDFObjectHandle& stream) {
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    std::vector<QPDFObjectHandle> items;
    if (filter.isName()) {
        items.push_back(filter);
    } else if (filter.isArray()) {
        items = filter.getArrayAsVector();
    } else if (!filter.isNull()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (QPDFObjectHandle& item : items) {
        if (!item.isName()) return std::nullopt;
        names.push_back(item.getName());
    }
    return names;
}

// Why qpdf refused to filter the stream, when it stored no warning saying so.
std::string unsupported_filter_reason(QPDFObjectHandle& stream) {
    std::optional<std::vector<std::string>> names = filter_names(stream);
    if (!names) return "stream /Filter is neither a name nor an array of names";
    for (const std::string& name : *names) {
        if (std::find(kDecodableFilters.begin(), kDecodableFilters.end(), name) == kDecodableFilters.end()) {
            return "stream filter " + name + " is not decoded";
        }
    }
    return "stream decode parameters are not supported";
}

// ISO 32000-1, 7.4.10: a /Crypt filter names a crypt filter of the encryption
// dictionary. Without encryption there is none; qpdf then passes the data through
// unchanged as if it were decoded, so we call such a stream unfilterable instead.
bool crypt_filter_without_encryption(QPDFObjectHandle& stream) {
    QPDF* owner = stream.getOwningQPDF();
    if (owner == nullptr || owner->isEncrypted()) return false;
    std::optional<std::vector<std::string>> names = filter_names(stream);
    return names && std::find(names->begin(), names->end(), "/Crypt") != names->end();
}

// Converts a real's text to double without depending on the C locale.
std::optional<double> parse_real(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ptr != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Like strtod: a magnitude too large becomes infinity, one too small zero, so
        // that range checks downstream still see the value's size.
        bool negative = text.front() == '-';
        std::string_view digits = negative ? text.substr(1) : text;
        std::size_t first_nonzero = digits.find_first_not_of("0");
        bool large = first_nonzero != std::string_view::npos && digits[first_nonzero] != '.';
        double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<PdfObjectId> narrow_id(const QPDFObjGen& og) {
    int number = og.getObj();
    int generation = og.getGen();
    if (number < 0 || generation < 0 || generation > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return PdfObjectId{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
}

// Runs an accessor, turning any exception of the reader into the fallback value:
// handles may outlive a failed resolution, and qpdf throws logic_error on misuse.
template <class R, class F> R guarded(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// PdfObject
// ---------------------------------------------------------------------------

struct PdfObject::Handle {
    QPDFObjectHandle object;
};

const PdfObject::Handle& PdfObject::handle() const {
    static_assert(sizeof(Handle) <= sizeof(storage_), "QPDFObjectHandle no longer fits PdfObject's storage");
    static_assert(alignof(Handle) <= 8, "QPDFObjectHandle needs a stronger alignment than PdfObject's storage");
    return *std::launder(reinterpret_cast<const Handle*>(storage_));
}

PdfObject::Handle& PdfObject::handle() { return *std::launder(reinterpret_cast<Handle*>(storage_)); }

PdfObject::PdfObject() { new (storage_) Handle{}; }
PdfObject::PdfObject(const Handle& handle) { new (storage_) Handle(handle); }
PdfObject::PdfObject(const PdfObject& other) { new (storage_) Handle(other.handle()); }
PdfObject::PdfObject(PdfObject&& other) noexcept { new (storage_) Handle(std::move(other.handle())); }
PdfObject::~PdfObject() { handle().~Handle(); }

PdfObject& PdfObject::operator=(const PdfObject& other) {
    if (this != &other) handle() = other.handle();
    return *this;
}

PdfObject& PdfObject::operator=(PdfObject&& other) noexcept {
    if (this != &other) handle() = std::move(other.handle());
    return *this;
}

namespace {

// qpdf's accessors are non-const (they resolve on demand); work on a copy of the
// handle, which shares the underlying object.
QPDFObjectHandle dictionary_of(QPDFObjectHandle object) {
    if (object.isDictionary()) return object;
    if (object.isStream()) return object.getDict();
    return QPDFObjectHandle();
}

// A dictionary value counts as present when it is not null. `isNull()` resolves an
// indirect value first, and qpdf resolves a reference to an object that is not in
// the cross-reference table to null, so such a key reads as absent too.
bool present(QPDFObjectHandle& value) {
    if (!value.isInitialized()) return false;
    if (value.isIndirect()) return !value.isNull();
    return !value.isDirectNull();
}

std::string canonical_key(std::string_view key) {
    std::string name;
    name.reserve(key.size() + 1);
    name += '/';
    name += key;
    return name;
}

}  // namespace

PdfObjectKind PdfObject::kind() const {
    return guarded(PdfObjectKind::Null, [&] {
        QPDFObjectHandle object = handle().object;
        switch (object.getTypeCode()) {
            case ot_boolean: return PdfObjectKind::Boolean;
            case ot_integer: return PdfObjectKind::Integer;
            case ot_real: return PdfObjectKind::Real;
            case ot_name: return PdfObjectKind::Name;
            case ot_string: return PdfObjectKind::String;
            case ot_array: return PdfObjectKind::Array;
            case ot_dictionary: return PdfObjectKind::Dictionary;
            case ot_stream: return PdfObjectKind::Stream;
            default: return PdfObjectKind::Null;  // null, and qpdf's internal kinds
        }
    });
}

bool PdfObject::is_indirect() const { return handle().object.isIndirect(); }

std::optional<PdfObjectId> PdfObject::object_id() const {
    const QPDFObjectHandle& object = handle().object;
    if (!object.isIndirect()) return std::nullopt;
    return narrow_id(object.getObjGen());
}

std::optional<bool> PdfObject::as_bool() const {
    return guarded(std::optional<bool>(), [&]() -> std::optional<bool> {
        QPDFObjectHandle object = handle().object;
        if (!object.isBool()) return std::nullopt;
        return object.getBoolValue();
    });
}

std::optional<std::int64_t> PdfObject::as_integer() const {
    return guarded(std::optional<std::int64_t>(), [&]() -> std::optional<std::int64_t> {
        QPDFObjectHandle object = handle().object;
        if (!object.isInteger()) return std::nullopt;
        return static_cast<std::int64_t>(object.getIntValue());
    });
}

std::optional<double> PdfObject::as_number() const {
    return guarded(std::optional<double>(), [&]() -> std::optional<double> {
        QPDFObjectHandle object = handle().object;
        if (object.isInteger()) return static_cast<double>(object.getIntValue());
        if (object.isReal()) return parse_real(object.getRealValue());
        return std::nullopt;
    });
}

std::optional<std::string> PdfObject::real_text() const {
    return guarded(std::optional<std::string>(), [&]() -> std::optional<std::string> {
        QPDFObjectHandle object = handle().object;
        if (!object.isReal()) return std::nullopt;
        return object.getRealValue();
    });
}

std::optional<std::string> PdfObject::as_name() const {
    return guarded(std::optional<std::string>(), [&]() -> std::optional<std::string> {
        QPDFObjectHandle object = handle().object;
        if (!object.isName()) return std::nullopt;
        std::string name = object.getName();  // "/A B" for /A#20B
        if (!name.empty() && name.front() == '/') name.erase(0, 1);
        return name;
    });
}

std::optional<std::string> PdfObject::as_string() const {
    return guarded(std::optional<std::string>(), [&]() -> std::optional<std::string> {
        QPDFObjectHandle object = handle().object;
        if (!object.isString()) return std::nullopt;
        return object.getStringValue();
    });
}

std::size_t PdfObject::array_size() const {
    return guarded(std::size_t{0}, [&]() -> std::size_t {
        QPDFObjectHandle object = handle().object;
        if (!object.isArray()) return 0;
        int count = object.getArrayNItems();
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    });
}

PdfObject PdfObject::with_array_item(std::size_t index, const PdfObject& value) const {
    return guarded(*this, [&]() -> PdfObject {
        QPDFObjectHandle object = handle().object;
        if (!object.isArray()) return *this;
        const int count = object.getArrayNItems();
        if (count <= 0 || index >= static_cast<std::size_t>(count)) return *this;
        QPDFObjectHandle copy = QPDFObjectHandle::newArray(object.getArrayAsVector());
        copy.setArrayItem(static_cast<int>(index), value.handle().object);
        return PdfObject(Handle{copy});
    });
}

PdfObject PdfObject::make_name(std::string_view name) {
    return guarded(PdfObject(), [&]() -> PdfObject {
        return PdfObject(Handle{QPDFObjectHandle::newName("/" + std::string(name))});
    });
}

PdfObject PdfObject::array_item(std::size_t index) const {
    return guarded(PdfObject(), [&]() -> PdfObject {
        QPDFObjectHandle object = handle().object;
        if (!object.isArray()) return PdfObject();
        int count = object.getArrayNItems();
        if (count <= 0 || index >= static_cast<std::size_t>(count)) return PdfObject();
        return PdfObject(Handle{object.getArrayItem(static_cast<int>(index))});
    });
}

bool PdfObject::has_key(std::string_view key) const {
    return guarded(false, [&] {
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return false;
        QPDFObjectHandle value = dictionary.getKey(canonical_key(key));
        return present(value);
    });
}

PdfObject PdfObject::get(std::string_view key) const {
    return guarded(PdfObject(), [&]() -> PdfObject {
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return PdfObject();
        QPDFObjectHandle value = dictionary.getKey(canonical_key(key));
        if (!present(value)) return PdfObject();
        return PdfObject(Handle{std::move(value)});
    });
}

std::optional<PdfObjectId> PdfObject::reference_at(std::string_view key) const {
    return guarded(std::optional<PdfObjectId>(), [&]() -> std::optional<PdfObjectId> {
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return std::nullopt;
        QPDFObjectHandle value = dictionary.getKey(canonical_key(key));
        if (!value.isInitialized() || !value.isIndirect()) return std::nullopt;
        return narrow_id(value.getObjGen());
    });
}

std::vector<std::string> PdfObject::keys() const {
    return guarded(std::vector<std::string>(), [&] {
        std::vector<std::string> result;
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return result;
        // getKeys leaves out null values (and so references to missing objects). The
        // std::set orders by std::char_traits<char>::compare, which compares bytes as
        // unsigned char: byte-wise order, unchanged by dropping the common "/".
        for (const std::string& name : dictionary.getKeys()) {
            result.push_back(name.starts_with('/') ? name.substr(1) : name);
        }
        return result;
    });
}

// getDictAsMap copies the dictionary's map once (ordered as getKeys orders); the values
// that get() would not find (null, or a reference to a missing object) are left out.
std::vector<std::pair<std::string, PdfObject>> PdfObject::entries() const {
    return guarded(std::vector<std::pair<std::string, PdfObject>>(), [&] {
        std::vector<std::pair<std::string, PdfObject>> result;
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return result;
        for (auto& [name, value] : dictionary.getDictAsMap()) {
            if (!present(value)) continue;
            result.emplace_back(name.starts_with('/') ? name.substr(1) : name, PdfObject(Handle{value}));
        }
        return result;
    });
}

std::vector<PdfObject> PdfObject::values() const {
    return guarded(std::vector<PdfObject>(), [&] {
        std::vector<PdfObject> result;
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return result;
        for (auto& [name, value] : dictionary.getDictAsMap()) {
            if (present(value)) result.push_back(PdfObject(Handle{value}));
        }
        return result;
    });
}

std::optional<std::string> PdfObject::get_type() const { return get("Type").as_name(); }

std::size_t PdfObject::dictionary_size() const {
    return guarded(std::size_t{0}, [&]() -> std::size_t {
        QPDFObjectHandle dictionary = dictionary_of(handle().object);
        if (!dictionary.isInitialized()) return 0;
        return dictionary.getKeys().size();
    });
}

PdfObject PdfObject::stream_dictionary() const {
    return guarded(PdfObject(), [&]() -> PdfObject {
        QPDFObjectHandle object = handle().object;
        if (!object.isStream()) return PdfObject();
        return PdfObject(Handle{object.getDict()});
    });
}

StreamDecodeResult PdfObject::decode(std::uint64_t max_bytes) const {
    using Status = StreamDecodeResult::Status;
    StreamDecodeResult result;
    auto fail = [&result](Status status, std::string reason) {
        result.status = status;
        result.data.clear();
        result.error = std::move(reason);
        return result;
    };
    QPDFObjectHandle object = handle().object;
    try {
        if (!object.isStream()) return fail(Status::Failed, "object is not a stream");
        if (crypt_filter_without_encryption(object)) {
            return fail(Status::Unfilterable, "stream filter /Crypt is used in a document without encryption");
        }
        PipeOutcome outcome = pipe_capped(object, max_bytes, kDecodeLevel);
        if (!outcome.filterable) {
            std::string reason = outcome.warning.empty() ? unsupported_filter_reason(object) : outcome.warning;
            drain_warnings_of(object);
            return fail(Status::Unfilterable, std::move(reason));
        }
        if (outcome.exceeded) {
            return fail(Status::LimitExceeded,
                        "decoded stream data exceeds the limit of " + std::to_string(max_bytes) + " bytes");
        }
        if (!outcome.succeeded) {
            return fail(Status::Failed,
                        outcome.warning.empty() ? std::string("stream data could not be decoded") : outcome.warning);
        }
        // A decoder that warned but finished (flate data cut short, for instance)
        // delivered partial data: the filter data is corrupt.
        if (!outcome.warning.empty()) return fail(Status::Failed, outcome.warning);
        result.status = Status::Ok;
        result.data = std::move(outcome.data);
        return result;
    } catch (const QPDFExc& error) {
        drain_warnings_of(object);
        return fail(Status::Failed, strip_description(error));
    } catch (const std::exception& error) {
        drain_warnings_of(object);
        return fail(Status::Failed, error.what());
    } catch (...) {
        return fail(Status::Failed, "stream data could not be decoded");
    }
}

std::optional<std::string> PdfObject::raw_data() const {
    return guarded(std::optional<std::string>(), [&]() -> std::optional<std::string> {
        QPDFObjectHandle object = handle().object;
        if (!object.isStream()) return std::nullopt;
        // Raw data is bounded by the input's size; no cap of its own.
        PipeOutcome outcome = pipe_capped(object, std::numeric_limits<std::uint64_t>::max(), qpdf_dl_none);
        if (!outcome.succeeded) return std::nullopt;
        return std::move(outcome.data);
    });
}

namespace {

// One filter that can run without the rest of its chain.
enum class LeadingFilter : std::uint8_t { Flate, RunLength, None };

LeadingFilter leading_filter(QPDFObjectHandle name, QPDFObjectHandle parameters) {
    if (!name.isName()) return LeadingFilter::None;
    const std::string text = name.getName();
    if (text == "/FlateDecode" || text == "/Fl") {
        // ISO 32000-1, 7.4.4.4: a predictor needs the row layout; not run here.
        if (parameters.isDictionary() && parameters.getKey("/Predictor").isInteger() &&
            parameters.getKey("/Predictor").getIntValue() > 1) {
            return LeadingFilter::None;
        }
        return LeadingFilter::Flate;
    }
    if (text == "/RunLengthDecode" || text == "/RL") return LeadingFilter::RunLength;
    return LeadingFilter::None;
}

}  // namespace

StreamDecodeResult PdfObject::decode_leading_filters(std::uint64_t max_bytes) const {
    using Status = StreamDecodeResult::Status;
    StreamDecodeResult result;
    std::optional<std::string> raw = raw_data();
    if (!raw) {
        result.status = Status::Failed;
        result.error = "stream data could not be read";
        return result;
    }
    if (raw->size() > max_bytes) {
        result.status = Status::LimitExceeded;
        result.error = "decoded stream data exceeds the limit of " + std::to_string(max_bytes) + " bytes";
        return result;
    }
    std::string data = std::move(*raw);
    try {
        QPDFObjectHandle object = handle().object;
        QPDFObjectHandle dictionary = object.getDict();
        QPDFObjectHandle filter = dictionary.getKey("/Filter");
        QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
        const std::size_t count = filter.isArray() ? std::size_t(filter.getArrayNItems()) : 1;
        for (std::size_t i = 0; i < count; ++i) {
            QPDFObjectHandle name = filter.isArray() ? filter.getArrayItem(int(i)) : filter;
            QPDFObjectHandle parameter = parameters.isArray() ? parameters.getArrayItem(int(i)) : parameters;
            const LeadingFilter kind = leading_filter(name, parameter);
            if (kind == LeadingFilter::None) break;
            CappedSink sink(max_bytes);
            std::string warning;
            try {
                if (kind == LeadingFilter::Flate) {
                    Pl_Flate inflate("veltra inflate", &sink, Pl_Flate::a_inflate);
                    inflate.setWarnCallback([&warning](char const* text, int) {
                        if (warning.empty()) warning = text;
                    });
                    inflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
                    inflate.finish();
                } else {
                    Pl_RunLength decode("veltra run length", &sink, Pl_RunLength::a_decode);
                    decode.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
                    decode.finish();
                }
            } catch (const std::exception& error) {
                if (!sink.exceeded()) {
                    result.status = Status::Failed;
                    result.error = error.what();
                    return result;
                }
            }
            if (sink.exceeded()) {
                result.status = Status::LimitExceeded;
                result.error = "decoded stream data exceeds the limit of " + std::to_string(max_bytes) + " bytes";
                return result;
            }
            if (!warning.empty()) {
                result.status = Status::Failed;
                result.error = warning;
                return result;
            }
            data = sink.take();
        }
    } catch (const std::exception& error) {
        result.status = Status::Failed;
        result.error = error.what();
        return result;
    }
    result.data = std::move(data);
    return result;
}

// ---------------------------------------------------------------------------
// PdfReaderDocument
// ---------------------------------------------------------------------------

struct PdfReaderDocument::State {
    // QPDF is neither copyable nor movable; the document owns it through a pointer so
    // that handles into it stay valid when the document moves.
    std::unique_ptr<QPDF> qpdf;
    LoadMode mode = LoadMode::Strict;
    std::vector<PdfObjectId> ids;  // sorted
    // The handle of each id, at the same index: the checks that walk every object ask
    // for each one again, and a handle kept from loading saves qpdf's lookup each time.
    std::vector<QPDFObjectHandle> handles;
    // The bytes qpdf reads when they are a copy of ours (the /Encrypt-hidden copy).
    std::vector<std::uint8_t> owned_bytes;
    bool encryption_hidden = false;
};

PdfReaderDocument::PdfReaderDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfReaderDocument::PdfReaderDocument(PdfReaderDocument&&) noexcept = default;
PdfReaderDocument& PdfReaderDocument::operator=(PdfReaderDocument&&) noexcept = default;
PdfReaderDocument::~PdfReaderDocument() = default;

PdfObject PdfReaderDocument::trailer() const {
    if (!state_) return PdfObject();
    return guarded(PdfObject(), [&] { return PdfObject(PdfObject::Handle{state_->qpdf->getTrailer()}); });
}

std::string PdfReaderDocument::version() const {
    if (!state_) return std::string();
    return guarded(std::string(), [&] { return state_->qpdf->getPDFVersion(); });
}

LoadMode PdfReaderDocument::load_mode() const { return state_ ? state_->mode : LoadMode::Strict; }

const std::vector<PdfObjectId>& PdfReaderDocument::object_ids() const {
    static const std::vector<PdfObjectId> none;
    return state_ ? state_->ids : none;
}

bool PdfReaderDocument::contains(PdfObjectId id) const {
    const std::vector<PdfObjectId>& ids = object_ids();
    return std::binary_search(ids.begin(), ids.end(), id);
}

PdfObject PdfReaderDocument::object(PdfObjectId id) const {
    const std::vector<PdfObjectId>& ids = object_ids();
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return PdfObject();
    return PdfObject(PdfObject::Handle{state_->handles[static_cast<std::size_t>(it - ids.begin())]});
}

bool PdfReaderDocument::encryption_unavailable() const { return state_ && state_->encryption_hidden; }

PdfObject PdfReaderDocument::hidden_encryption_dictionary() const {
    if (!encryption_unavailable()) return PdfObject();
    return trailer().get(kHiddenEncryptKey.substr(1));
}

bool PdfReaderDocument::is_encrypted() const {
    if (!state_) return false;
    return guarded(false, [&] { return state_->qpdf->isEncrypted(); });
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

// The input as qpdf reads it: the caller's bytes in place, as qpdf's own memory
// source reads them (same offsets, same end-of-line search, same errors), and with the
// pages of a mapped file given back after every stretch of scattered reads: loading
// resolves every object, and each read maps pages that would otherwise stay.
class InPlaceInputSource final : public InputSource {
public:
    InPlaceInputSource(std::span<const std::uint8_t> bytes, const InputPaging* paging)
        : bytes_(bytes), paging_(paging) {}

    qpdf_offset_t findAndSkipNextEOL() override {
        const auto end = static_cast<qpdf_offset_t>(bytes_.size());
        if (cur_ < 0) throw std::logic_error("INTERNAL ERROR: input offset < 0");
        if (cur_ >= end) {
            last_offset = end;
            cur_ = end;
            return end;
        }
        qpdf_offset_t p = cur_;
        while (p < end && bytes_[static_cast<std::size_t>(p)] != '\r' && bytes_[static_cast<std::size_t>(p)] != '\n') ++p;
        if (p >= end) {
            cur_ = end;
            return end;
        }
        const qpdf_offset_t result = p;
        cur_ = result + 1;
        while (cur_ < end && (bytes_[static_cast<std::size_t>(cur_)] == '\r' ||
                              bytes_[static_cast<std::size_t>(cur_)] == '\n')) {
            ++cur_;
        }
        return result;
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return cur_; }
    void seek(qpdf_offset_t offset, int whence) override {
        const auto end = static_cast<qpdf_offset_t>(bytes_.size());
        switch (whence) {
            case SEEK_SET: cur_ = offset; break;
            case SEEK_END:
                if (offset > 0 && end > std::numeric_limits<qpdf_offset_t>::max() - offset) {
                    throw std::range_error("integer out of range");
                }
                cur_ = end + offset;
                break;
            case SEEK_CUR:
                if (offset > 0 && cur_ > std::numeric_limits<qpdf_offset_t>::max() - offset) {
                    throw std::range_error("integer out of range");
                }
                cur_ += offset;
                break;
            default: throw std::logic_error("INTERNAL ERROR: invalid argument to seek");
        }
        if (cur_ < 0) throw std::runtime_error(name_ + ": seek before beginning of buffer");
    }
    void rewind() override { cur_ = 0; }
    size_t read(char* buffer, size_t length) override {
        if (cur_ < 0) throw std::logic_error("INTERNAL ERROR: input offset < 0");
        const auto end = static_cast<qpdf_offset_t>(bytes_.size());
        if (cur_ >= end) {
            last_offset = end;
            return 0;
        }
        last_offset = cur_;
        note_read(cur_);
        const std::size_t count = std::min(static_cast<std::size_t>(end - cur_), length);
        std::memcpy(buffer, bytes_.data() + cur_, count);
        cur_ += static_cast<qpdf_offset_t>(count);
        return count;
    }
    void unreadCh(char) override {
        if (cur_ > 0) --cur_;
    }

private:
    // A read far from the one before maps new pages: after enough of them, give the
    // mapping back.
    void note_read(qpdf_offset_t at) {
        if (paging_ == nullptr) return;
        constexpr qpdf_offset_t near = 1 << 16;
        constexpr unsigned jumps_between_releases = 256;
        if (at < previous_ - near || at > previous_ + near) {
            if (++jumps_ >= jumps_between_releases) {
                paging_->release_all();
                jumps_ = 0;
            }
        }
        previous_ = at;
    }

    std::span<const std::uint8_t> bytes_;
    const InputPaging* paging_;
    std::string name_{kInputDescription};
    qpdf_offset_t cur_ = 0;
    qpdf_offset_t previous_ = 0;
    unsigned jumps_ = 0;
};

struct PdfReaderLoader {
    // Sorts ids and handles together (a safeguard: qpdf's table is already in id order).
    static void sort_by_id(PdfReaderDocument::State& state) {
        std::vector<std::size_t> order(state.ids.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return state.ids[a] < state.ids[b]; });
        std::vector<PdfObjectId> ids;
        std::vector<QPDFObjectHandle> handles;
        for (const std::size_t i : order) {
            if (!ids.empty() && ids.back() == state.ids[i]) continue;
            ids.push_back(state.ids[i]);
            handles.push_back(std::move(state.handles[i]));
        }
        state.ids = std::move(ids);
        state.handles = std::move(handles);
    }

    static PdfReaderDocument make(std::unique_ptr<PdfReaderDocument::State> state) {
        return PdfReaderDocument(std::move(state));
    }

    // One load attempt. Returns the document, or null with `error` set when the reader
    // rejects the input. Throws PdfError when an object stream exceeds the cap.
    static std::unique_ptr<PdfReaderDocument::State> attempt(std::span<const std::uint8_t> bytes, LoadMode mode,
                                                             const ReaderOptions& options, std::string& error,
                                                             const InputPaging* paging = nullptr) {
        try {
            auto state = std::make_unique<PdfReaderDocument::State>();
            state->mode = mode;
            state->qpdf = std::make_unique<QPDF>();
            QPDF& qpdf = *state->qpdf;
            silence(qpdf);
            qpdf.setAttemptRecovery(mode == LoadMode::Lenient);

            // No copy: qpdf reads the caller's bytes in place; they outlive the document.
            // Only the original input can be a mapping whose pages are given back.
            qpdf.processInputSource(std::make_shared<InPlaceInputSource>(bytes, paging));
            if (mode == LoadMode::Strict && !strict_clean(qpdf, error)) return nullptr;

            std::map<QPDFObjGen, QPDFXRefEntry> table = qpdf.getXRefTable();
            // Object streams first, under the cap, before anything resolves an object
            // inside one (qpdf would inflate it uncapped). Cross-reference streams were
            // already inflated, uncapped, inside processMemoryFile; the raw scan is to
            // bound them before loading.
            std::string stream_failure = check_object_streams(qpdf, table, options.max_decoded_stream_size);
            if (mode == LoadMode::Strict && !stream_failure.empty()) {
                error = std::move(stream_failure);
                return nullptr;
            }

            // The table is a map ordered by object number then generation, the order of
            // PdfObjectId, so ids come out sorted and unique.
            for (const auto& [og, entry] : table) {
                if (entry.getType() != 1 && entry.getType() != 2) continue;
                // Resolves the object now, so that object-level damage (bad /Length,
                // bad tokens, oversized integers) shows up as warnings of this attempt.
                QPDFObjectHandle handle = qpdf.getObjectByID(og.getObj(), og.getGen());
                (void)handle.getTypeCode();
                if (std::optional<PdfObjectId> id = narrow_id(og)) {
                    state->ids.push_back(*id);
                    state->handles.push_back(std::move(handle));
                }
            }
            if (!std::is_sorted(state->ids.begin(), state->ids.end())) sort_by_id(*state);

            if (mode == LoadMode::Strict && !strict_clean(qpdf, error)) return nullptr;
            (void)qpdf.getWarnings();  // lenient: the repairs are expected; drop their record
            return state;
        } catch (const PdfError&) {
            throw;
        } catch (const QPDFExc& e) {
            error = strip_description(e);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "the reader failed for an unknown reason";
        }
        if (error.empty()) error = "the reader rejected the file";
        return nullptr;
    }

    // qpdf prints warnings through a logger that is process-wide by default and
    // writes to stderr. Give each QPDF its own logger with every channel discarded.
    static void silence(QPDF& qpdf) {
        std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
        std::shared_ptr<Pipeline> discard = logger->discard();
        logger->setInfo(discard);
        logger->setWarn(discard);
        logger->setError(discard);
        logger->setSave(discard, false);
        qpdf.setLogger(logger);
        qpdf.setSuppressWarnings(true);
    }

    // In a strict attempt any warning is a failure: qpdf warns where it repaired or
    // dropped something.
    static bool strict_clean(QPDF& qpdf, std::string& error) {
        if (!qpdf.anyWarnings()) return true;
        error = drain_warnings(qpdf);
        if (error.empty()) error = "the reader reported a warning";
        return false;
    }

    // Decodes every object stream under the cap. Throws the loading limit error on a
    // cap hit; returns the first other decode failure (empty when none), which a
    // strict attempt counts as a failure and a lenient one leaves to qpdf.
    static std::string check_object_streams(QPDF& qpdf, const std::map<QPDFObjGen, QPDFXRefEntry>& table,
                                            std::uint64_t cap) {
        std::set<int> numbers;
        for (const auto& [og, entry] : table) {
            if (entry.getType() == 2) numbers.insert(entry.getObjStreamNumber());
        }
        std::string failure;
        for (int number : numbers) {
            // Object streams always have generation 0.
            QPDFObjectHandle stream = qpdf.getObjectByID(number, 0);
            if (!stream.isStream()) continue;  // qpdf reports that when resolving
            PipeOutcome outcome = pipe_capped(stream, cap, kDecodeLevel);
            if (outcome.exceeded) {
                throw PdfError(pdf_error::Parse{ReaderError{
                    "object stream " + std::to_string(number) + " 0 decodes to more than the limit of " +
                        std::to_string(cap) + " bytes",
                    true}});
            }
            if (failure.empty() && !(outcome.filterable && outcome.succeeded && outcome.warning.empty())) {
                failure = outcome.warning.empty()
                              ? "object stream " + std::to_string(number) + " 0 could not be decoded"
                              : outcome.warning;
            }
        }
        return failure;
    }
};

PdfReaderDocument load_pdf(std::span<const std::uint8_t> original, const RepairedCopy& make_repaired,
                           const ReaderOptions& options) {
    std::string strict_error;
    if (auto state = PdfReaderLoader::attempt(original, LoadMode::Strict, options, strict_error, options.paging)) {
        return PdfReaderLoader::make(std::move(state));
    }
    // Only now, with the strict attempt failed, is the repaired copy made: a file that
    // loads as it is never costs a second copy of itself.
    std::vector<std::uint8_t> repaired_copy = make_repaired ? make_repaired() : std::vector<std::uint8_t>();
    const std::span<const std::uint8_t> repaired =
        repaired_copy.empty() ? original : std::span<const std::uint8_t>(repaired_copy);
    std::string lenient_error;
    if (auto state = PdfReaderLoader::attempt(repaired, LoadMode::Lenient, options, lenient_error,
                                              repaired_copy.empty() ? options.paging : nullptr)) {
        state->owned_bytes = std::move(repaired_copy);  // moving keeps the buffer qpdf reads
        return PdfReaderLoader::make(std::move(state));
    }
    // qpdf opens encrypted files with the empty user password and refuses the others
    // (a user password needed, an unsupported handler, /P missing). Such a file is
    // still a document with facts to report, so load it with /Encrypt hidden.
    if (std::vector<std::uint8_t> hidden = with_encrypt_key_hidden(repaired); !hidden.empty()) {
        repaired_copy = std::vector<std::uint8_t>();  // the hidden copy replaces it
        std::string hidden_error;
        if (auto state = PdfReaderLoader::attempt(hidden, LoadMode::Lenient, options, hidden_error)) {
            state->owned_bytes = std::move(hidden);  // moving keeps the buffer qpdf reads
            state->encryption_hidden = true;
            return PdfReaderLoader::make(std::move(state));
        }
    }
    throw PdfError(pdf_error::Parse{ReaderError{std::move(strict_error), false}});
}

PdfReaderDocument load_pdf(std::span<const std::uint8_t> original, std::span<const std::uint8_t> repaired,
                           const ReaderOptions& options) {
    // The caller's copy is read in place: the function hands back an empty vector, and
    // the lenient attempt reads `repaired` through the span below.
    if (repaired.data() == original.data() && repaired.size() == original.size()) {
        return load_pdf(original, RepairedCopy(), options);
    }
    return load_pdf(original, [&] { return std::vector<std::uint8_t>(repaired.begin(), repaired.end()); },
                    options);
}

StreamDecodeResult decode_flate_bytes(std::span<const std::uint8_t> data, const FlatePredictor& predictor,
                                      std::uint64_t max_bytes) {
    using Status = StreamDecodeResult::Status;
    StreamDecodeResult result;
    constexpr auto integer_max = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    if (predictor.predictor > integer_max || predictor.colors > integer_max ||
        predictor.bits_per_component > integer_max || predictor.columns > integer_max) {
        result.status = Status::Unfilterable;
        result.error = "stream decode parameters are not supported";
        return result;
    }
    try {
        // A stream of a scratch document, never of the validated one, so that qpdf's
        // own inflate and predictor code (ISO 32000-1, 7.4.4.4) does the work.
        QPDF scratch;
        PdfReaderLoader::silence(scratch);
        scratch.emptyPDF();
        QPDFObjectHandle stream =
            QPDFObjectHandle::newStream(&scratch, std::string(reinterpret_cast<const char*>(data.data()), data.size()));
        QPDFObjectHandle dictionary = stream.getDict();
        dictionary.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
        parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(static_cast<long long>(predictor.predictor)));
        parameters.replaceKey("/Colors", QPDFObjectHandle::newInteger(static_cast<long long>(predictor.colors)));
        parameters.replaceKey("/BitsPerComponent",
                              QPDFObjectHandle::newInteger(static_cast<long long>(predictor.bits_per_component)));
        parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(static_cast<long long>(predictor.columns)));
        dictionary.replaceKey("/DecodeParms", parameters);
        PipeOutcome outcome = pipe_capped(stream, max_bytes, qpdf_dl_generalized);
        if (!outcome.filterable) {
            result.status = Status::Unfilterable;
            result.error = "stream decode parameters are not supported";
        } else if (outcome.exceeded) {
            result.status = Status::LimitExceeded;
            result.error = "decoded stream data exceeds the limit of " + std::to_string(max_bytes) + " bytes";
        } else if (!outcome.succeeded || !outcome.warning.empty()) {
            result.status = Status::Failed;
            result.error = outcome.warning.empty() ? "stream data could not be decoded" : outcome.warning;
        } else {
            result.data = std::move(outcome.data);
        }
    } catch (const std::exception& error) {
        result.status = Status::Failed;
        result.error = error.what();
    }
    return result;
}

}  // namespace veltra

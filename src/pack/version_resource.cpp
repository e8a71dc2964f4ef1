/*
 * Builds the bytes of a version resource from name and text pairs. Node writes one block into a
 * shared byte vector: its constructor puts placeholder lengths, the type and the key, and End
 * patches the total length. Children are written while their parent is open, so nodes must be
 * closed innermost first. BuildVersionResource fills the fixed part from FileVersion and
 * ProductVersion, then nests the text table and the translation list under the root.
 */
#include "version_resource.h"

#include <string.h>

#include "pe_image.h"
#include "platform/text_encoding.h"

const char* const kVersionTextNames[7] = {"CompanyName",      "FileDescription", "FileVersion",   "LegalCopyright",
                                          "OriginalFilename", "ProductName",     "ProductVersion"};

bool IsVersionTextName(const std::string& name) {
    for (const char* n : kVersionTextNames)
        if (name == n) return true;
    return false;
}

bool ParseVersionNumbers(const std::string& text, uint16_t numbers[4]) {
    memset(numbers, 0, 4 * sizeof(uint16_t));
    size_t i = 0;
    for (int part = 0; part < 4; part++) {
        // An empty text, or one that starts with a non-digit, gives false with all four numbers
        // zero.
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return part > 0;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (uint32_t)(text[i++] - '0');
            // Overflow returns false and keeps the numbers already stored, e.g. "1.70000" leaves
            // 1, 0, 0, 0.
            if (value > 65535) return false;
        }
        numbers[part] = (uint16_t)value;
        // A dot counts only when a character follows it. For example, "3.0 beta" stops at the
        // blank and gives 3, 0, 0, 0.
        if (i + 1 >= text.size() || text[i] != '.') break;
        i++;
    }
    return true;
}

namespace {

// Each node: length, value length, type (1 text, 0 binary), its key, padding to
// 32 bits, the value, padding, the children.
class Node {
public:
    // start_ is an offset rather than a pointer because later writes to out_ may reallocate its
    // storage.
    Node(std::vector<uint8_t>& out, const std::u16string& key, uint16_t type) : out_(out), start_(out.size()) {
        Put16(0);
        Put16(0);
        Put16(type);
        PutText(key);
        Align();
    }
    void Value(const std::vector<uint8_t>& bytes, uint16_t valueLength) {
        WriteLe16(&out_[start_ + 2], valueLength);
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        Align();
    }
    void TextValue(const std::u16string& text) {
        size_t before = out_.size();
        PutText(text);
        // Text lengths count UTF-16 units including the terminator, e.g. "1.0" gives 4, whereas
        // Value takes a length in bytes.
        WriteLe16(&out_[start_ + 2], (uint16_t)((out_.size() - before) / 2));  // in characters, with the end
        Align();
    }
    void End() { WriteLe16(&out_[start_], (uint16_t)(out_.size() - start_)); }

private:
    void Put16(uint16_t v) {
        out_.push_back((uint8_t)v);
        out_.push_back((uint8_t)(v >> 8));
    }
    void PutText(const std::u16string& s) {
        for (char16_t c : s) Put16(c);
        Put16(0);
    }
    void Align() {
        while (out_.size() % 4 != 0) out_.push_back(0);
    }
    std::vector<uint8_t>& out_;
    size_t start_;
};

std::u16string Wide(const std::string& utf8) {
    // UTF-8 never needs more UTF-16 units than it has bytes, so size() + 1 leaves room for the
    // terminator.
    std::vector<WideChar> buffer(utf8.size() + 1);
    DecodeUtf8(utf8.c_str(), buffer.data(), buffer.size());
    return std::u16string(buffer.begin(), buffer.begin() + (long)WideLength(buffer.data()));
}

}  // namespace

std::vector<uint8_t> BuildVersionResource(const std::vector<std::pair<std::string, std::string>>& texts) {
    uint16_t file[4] = {0, 0, 0, 0}, product[4] = {0, 0, 0, 0};
    for (const auto& t : texts) {
        // The results are ignored: a text that does not start with a number leaves zeros, and a
        // later pair of the same name overwrites an earlier one.
        if (t.first == "FileVersion") ParseVersionNumbers(t.second, file);
        if (t.first == "ProductVersion") ParseVersionNumbers(t.second, product);
    }
    std::vector<uint8_t> fixed(52, 0);
    WriteLe32(&fixed[0], 0xFEEF04BDu);  // signature
    WriteLe32(&fixed[4], 0x00010000u);  // structure version 1.0
    WriteLe32(&fixed[8], (uint32_t)file[0] << 16 | file[1]);
    WriteLe32(&fixed[12], (uint32_t)file[2] << 16 | file[3]);
    WriteLe32(&fixed[16], (uint32_t)product[0] << 16 | product[1]);
    WriteLe32(&fixed[20], (uint32_t)product[2] << 16 | product[3]);
    WriteLe32(&fixed[24], 0x3F);      // flags that are valid: none set
    WriteLe32(&fixed[32], 0x40004);   // Windows NT, 32-bit
    WriteLe32(&fixed[36], 1);         // an application
    // No file date: the same inputs give the same bytes.

    std::vector<uint8_t> out;
    Node root(out, u"VS_VERSION_INFO", 0);
    root.Value(fixed, 52);
    {
        Node strings(out, u"StringFileInfo", 1);
        {
            Node table(out, u"040904B0", 1);  // US English, Unicode
            // Texts follow the order of kVersionTextNames, not the input order. Names outside it
            // are skipped, and a repeated name is written once per pair.
            for (const char* name : kVersionTextNames) {
                for (const auto& t : texts) {
                    if (t.first != name) continue;
                    Node text(out, Wide(t.first), 1);
                    text.TextValue(Wide(t.second));
                    text.End();
                }
            }
            table.End();
        }
        strings.End();
    }
    {
        Node variables(out, u"VarFileInfo", 1);
        {
            Node translation(out, u"Translation", 0);
            // These bytes are the little-endian words 0x0409 and 0x04B0, matching the table key
            // "040904B0", so the two must change together.
            std::vector<uint8_t> value = {0x09, 0x04, 0xB0, 0x04};
            translation.Value(value, 4);
            translation.End();
        }
        variables.End();
    }
    root.End();
    return out;
}

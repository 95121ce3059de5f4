/*
 * Parses JSON text into a Value tree through nlohmann's event-driven SAX interface, so number
 * literals and member order survive. Builder keeps a stack of open arrays and objects. Each scalar
 * event becomes a Value that Put appends to the innermost open container, or stores as the root
 * when none is open. Each end event pops its container and Puts it into the parent the same way.
 * Parse drives the parser over the text and returns the root only when every event was accepted.
 */
#include <nlohmann/json.hpp>

#include "mvc/json/value.hpp"

namespace mvc::json {
namespace {

// Builds a Value tree while the parser reads, keeping number literals and member order.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Deeper documents are refused: no record nests this deep, and the tree is freed recursively.
    static constexpr std::size_t kMaxDepth = 256;

    bool null() override { return Put(Value()); }
    bool boolean(bool flag) override { return Put(Value(flag)); }
    bool number_integer(number_integer_t number) override { return Put(Value(Value::Number{std::to_string(number)})); }
    bool number_unsigned(number_unsigned_t number) override {
        return Put(Value(Value::Number{std::to_string(number)}));
    }
    // The parser's literal text is kept, so "7.0" stays "7.0"; the integer handlers above instead
    // render the parsed value again.
    bool number_float(number_float_t, const string_t& literal) override { return Put(Value(Value::Number{literal})); }
    bool string(string_t& text) override { return Put(Value(std::move(text))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // Refuses the 257th nested container. Returning false makes sax_parse stop and report
        // failure, so Parse yields nullopt.
        if (stack_.size() >= kMaxDepth) return false;
        stack_.push_back({Value::Object{}, {}, true});
        return true;
    }
    // The key waits in the innermost frame until its value is Put. Duplicate keys are both kept,
    // in order, because an object is a vector of pairs.
    bool key(string_t& key) override {
        stack_.back().key = std::move(key);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return false;
        stack_.push_back({Value::Array{}, {}, false});
        return true;
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    std::optional<Value> Take() { return std::move(root_); }

private:
    struct Open {
        std::variant<Value::Array, Value::Object> container;
        std::string key;
        bool is_object;
    };

    bool Put(Value value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (auto* object = std::get_if<Value::Object>(&stack_.back().container)) {
            // Moves the key out, leaving the frame ready for the next key event to overwrite.
            object->emplace_back(std::move(stack_.back().key), std::move(value));
        } else {
            std::get<Value::Array>(stack_.back().container).push_back(std::move(value));
        }
        return true;
    }

    bool Close() {
        // The frame is moved out before pop_back destroys it. The finished container then goes to
        // the new innermost frame, or becomes the root.
        auto open = std::move(stack_.back());
        stack_.pop_back();
        if (auto* object = std::get_if<Value::Object>(&open.container)) return Put(Value(std::move(*object)));
        return Put(Value(std::move(std::get<Value::Array>(open.container))));
    }

    std::vector<Open> stack_;
    std::optional<Value> root_;
};

}  // namespace

std::optional<Value> Parse(std::string_view text) {
    Builder builder;
    // Any handler returning false makes sax_parse return false. This includes parse_error, which
    // is reached for malformed, empty or trailing text.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return builder.Take();
}

}  // namespace mvc::json

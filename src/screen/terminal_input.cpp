#include "screen/terminal_input.hpp"

#include <climits>
#include <optional>

#include "screen/terminal_keys.hpp"

namespace screen {

namespace {

using Stage = InputDecoder::Stage;

bool is_key_code(int input) { return input > 0xFF; }

void emit(const InputDecoder& decoder, std::vector<ConsoleKey>& keys, std::optional<std::uint16_t> code) {
    if (code) keys.push_back(ConsoleKey{*code, decoder.in_paste});
}

void decode_character(InputDecoder& decoder, std::vector<ConsoleKey>& keys);

// An input between keys.
void start_key(InputDecoder& decoder, int input, std::vector<ConsoleKey>& keys) {
    if (input == terminal_key_paste_start || input == terminal_key_paste_end) {
        decoder.in_paste = input == terminal_key_paste_start;
        return;
    }
    if (is_key_code(input)) {
        emit(decoder, keys, translate_key(input));
        return;
    }
    // Pasted text holds no keys: an Esc in it is the character.
    if (input == key::esc && !decoder.in_paste) {
        decoder.stage = Stage::escape;
        return;
    }
    decoder.bytes.assign(1, static_cast<char>(input));
    decode_character(decoder, keys);
}

// The character begun cannot be finished: its first byte is the PC character
// of that code, and the bytes after it are decoded again.
void give_up_character(InputDecoder& decoder, std::vector<ConsoleKey>& keys) {
    const std::string bytes = std::move(decoder.bytes);
    decoder.bytes.clear();
    decoder.stage = Stage::idle;
    emit(decoder, keys, static_cast<std::uint8_t>(bytes[0]));
    for (std::size_t i = 1; i < bytes.size(); ++i) decode_input(decoder, static_cast<unsigned char>(bytes[i]), keys);
}

void decode_character(InputDecoder& decoder, std::vector<ConsoleKey>& keys) {
    const TypedChar typed = decode_typed(decoder.bytes);
    if (typed.kind == TypedChar::Kind::character) {
        decoder.bytes.clear();
        decoder.stage = Stage::idle;
        emit(decoder, keys, translate_char(typed.ch));
        return;
    }
    if (typed.kind == TypedChar::Kind::incomplete && decoder.bytes.size() < MB_LEN_MAX) {
        decoder.stage = Stage::character;
        return;
    }
    give_up_character(decoder, keys);
}

}  // namespace

void decode_input(InputDecoder& decoder, int input, std::vector<ConsoleKey>& keys) {
    switch (decoder.stage) {
    case Stage::idle: start_key(decoder, input, keys); return;
    case Stage::escape:
        decoder.stage = Stage::idle;
        if (input == '[') {
            decoder.stage = Stage::control_sequence;
            return;
        }
        if (input == 'O') {
            decoder.stage = Stage::single_shift;
            return;
        }
        if (input < 0x80)
            if (const auto alt = translate_alt(static_cast<char32_t>(input))) {
                emit(decoder, keys, alt);
                return;
            }
        // Esc and then another Esc, a key, or a key that has no Alt form
        // (Enter, a blank): both count.
        emit(decoder, keys, key::esc);
        start_key(decoder, input, keys);
        return;
    case Stage::control_sequence:
        if (input >= 0x20 && input <= 0x3F) return;  // parameter and intermediate bytes
        decoder.stage = Stage::idle;
        if (input >= 0x40 && input <= 0x7E) return;  // the final byte
        start_key(decoder, input, keys);              // cannot belong to it: counts by itself
        return;
    case Stage::single_shift:
        decoder.stage = Stage::idle;
        if (input >= 0x40 && input <= 0x7E) return;
        start_key(decoder, input, keys);
        return;
    case Stage::character:
        if (is_key_code(input)) {
            give_up_character(decoder, keys);
            decode_input(decoder, input, keys);
            return;
        }
        decoder.bytes.push_back(static_cast<char>(input));
        decode_character(decoder, keys);
        return;
    }
}

void decode_quiet(InputDecoder& decoder, std::vector<ConsoleKey>& keys) {
    switch (decoder.stage) {
    case Stage::idle: decoder.in_paste = false; return;
    case Stage::escape:
        decoder.stage = Stage::idle;
        emit(decoder, keys, key::esc);
        return;
    case Stage::control_sequence:
    case Stage::single_shift: decoder.stage = Stage::idle; return;
    case Stage::character: give_up_character(decoder, keys); return;
    }
}

int input_wait_ms(const InputDecoder& decoder) {
    switch (decoder.stage) {
    case Stage::idle: return decoder.in_paste ? paste_pause_ms : -1;
    case Stage::escape: return 0;  // curses has waited for the rest of a sequence already
    case Stage::control_sequence:
    case Stage::single_shift:
    case Stage::character: return escape_delay_ms;
    }
    return -1;
}

bool input_pending(const InputDecoder& decoder) { return decoder.stage != Stage::idle; }

}  // namespace screen

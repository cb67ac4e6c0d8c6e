/*
 * Runs one format engine over two kinds of argument source and several character outputs.
 * format_to and vformat_to wrap an argument array or a va_list in an arg_source and pass it to
 * engine. engine walks the format once, pulls each argument in order as its conversion needs it,
 * pads the converted text, and sends every character through a fmt_put callback while counting
 * them. The buffer functions collect characters in a buffer_ctx and write the terminator after the
 * engine returns. The file, BIOS and DOS outputs pass each character straight on.
 */
#include "base/format.h"

#include <cstring>

#include "base/platform_seam.h"

namespace velm {

namespace {

// The engine reads its arguments through this, so that the array form and
// the C variadic form share one walk of the format.
class arg_source {
public:
    virtual ~arg_source() = default;
    virtual std::int64_t number(bool wide) = 0;  // raw value; the caller narrows
    virtual std::string_view text() = 0;
    virtual std::uint32_t far_pointer() = 0;
};

class array_source final : public arg_source {
public:
    array_source(const fmt_arg* a, std::size_t n) : args_(a), n_(n) {}
    // The array form ignores wide because every number is stored as 64 bits and engine cuts it
    // down afterwards. A text argument standing where a number is expected reads as 0.
    std::int64_t number(bool) override {
        const fmt_arg* a = next();
        return a && a->k == fmt_arg::kind::number ? a->number : 0;
    }
    std::string_view text() override {
        const fmt_arg* a = next();
        if (!a || a->k != fmt_arg::kind::text || !a->text) return {};
        return {a->text, a->text_len};
    }
    // In the array form a far reference is an ordinary number argument, taken as its low 32 bits.
    std::uint32_t far_pointer() override { return static_cast<std::uint32_t>(number(true)); }

private:
    // A missing argument reads as 0 or an empty text rather than garbage.
    const fmt_arg* next() { return i_ < n_ ? &args_[i_++] : nullptr; }
    const fmt_arg* args_;
    std::size_t n_;
    std::size_t i_ = 0;
};

class va_source final : public arg_source {
public:
    // Works on its own copy of the list, so the caller's va_list stays the caller's to end; the
    // destructor ends only the copy.
    explicit va_source(va_list ap) { va_copy(ap_, ap); }
    ~va_source() override { va_end(ap_); }
    std::int64_t number(bool wide) override {
        // Reads a long for l/L and an int otherwise, so the format must match what the caller
        // passed for every argument read after this one to line up.
        return wide ? static_cast<std::int64_t>(va_arg(ap_, long)) : va_arg(ap_, int);
    }
    std::string_view text() override {
        const char* s = va_arg(ap_, const char*);
        return s ? std::string_view(s) : std::string_view();
    }
    std::uint32_t far_pointer() override { return va_arg(ap_, unsigned int); }

private:
    va_list ap_;
};

// Counts every character handed to put, so format_to reports the full length of the text even when
// a buffer output drops characters past its end.
struct counting_sink {
    fmt_put put;
    void* ctx;
    int count = 0;
    void operator()(char c) {
        put(ctx, c);
        ++count;
    }
};

// Digits of v in base, lowest first, into rev; returns how many characters.
int number_text_rev(std::uint32_t v, unsigned base, bool group, char* rev) {
    int k = 0;
    int digits = 0;
    do {
        rev[k++] = "0123456789ABCDEF"[v % base];
        v /= base;
        ++digits;
        // A comma follows every third digit only while more digits remain. For example, 1234567
        // builds 765,432,1, which the caller reverses to 1,234,567, and 123 gets no comma.
        if (group && base == 10 && digits % 3 == 0 && v != 0) rev[k++] = ',';
    } while (v != 0);
    return k;
}

int engine(fmt_put put, void* ctx, const char* fmt, arg_source& src) {
    counting_sink out{put, ctx};
    // A null format produces nothing and never calls put.
    if (!fmt) return 0;
    for (const char* f = fmt; *f; ++f) {
        if (*f != '%') {
            out(*f);
            continue;
        }
        ++f;
        // Each flag is checked once, in this fixed order, and a flag out of order ends the flags.
        // In "%0-5d" the "-" becomes the conversion and prints itself, and "5d" follows as plain
        // text.
        bool left = false, centre = false, zero = false, group = false, wide = false;
        if (*f == '-') left = true, ++f;
        if (*f == '|') centre = true, ++f;
        if (*f == '0') zero = true, ++f;
        if (*f == ',') group = true, ++f;
        int width = 0;
        int prec = 0;
        if (*f == '*') {
            // A "*" width is the next argument cut to 16 bits. A negative width gives no padding,
            // because pad is taken only when width exceeds the text's length.
            width = static_cast<std::int16_t>(src.number(false));
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                prec = static_cast<std::int16_t>(src.number(false));
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') prec = prec * 10 + (*f++ - '0');
            }
        }
        if (*f == 'l' || *f == 'L') wide = true, ++f;
        if (*f == '\0') break;  // a format that ends inside a conversion

        // Worst case: 32 binary digits.
        char rev[40];
        char one[1];
        std::string_view text;
        const char conv = *f;
        bool negative = false;
        switch (conv) {
        case 'd':
        case 'u':
        case 'x':
        case 'o':
        case 'b': {
            std::int64_t raw = src.number(wide);
            std::uint32_t mag;
            if (conv == 'd') {
                // Without l, d narrows to a signed 16-bit value, so 65535 prints as -1; with l it
                // narrows to 32 bits.
                std::int32_t v = wide ? static_cast<std::int32_t>(raw) : static_cast<std::int16_t>(raw);
                negative = v < 0;
                // The magnitude is negated in unsigned arithmetic, so the most negative 32-bit
                // value gives 2147483648.
                mag = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
            } else {
                // u, x, o and b read the value as unsigned, so -1 without l prints as 65535 in u
                // and as FFFF in x.
                mag = wide ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
            }
            unsigned base = conv == 'x' ? 16 : conv == 'o' ? 8 : conv == 'b' ? 2 : 10;
            int k = number_text_rev(mag, base, group, rev);
            if (negative) {
                if (zero) {
                    // The sign goes before the zeros: -42 in width 5 is -0042.
                    out('-');
                    if (width > 0) --width;
                } else {
                    // Without zero padding the sign is part of the text and moves with it, so -42
                    // in width 5 prints as two spaces followed by -42.
                    rev[k++] = '-';
                }
            }
            for (int i = 0, j = k - 1; i < j; ++i, --j) std::swap(rev[i], rev[j]);
            text = std::string_view(rev, static_cast<std::size_t>(k));
            break;
        }
        case 'c':
            // Only the low 8 bits of the argument become the character.
            one[0] = static_cast<char>(src.number(false) & 0xFF);
            text = std::string_view(one, 1);
            break;
        case 's':
            text = src.text();
            // Only a positive precision cuts a string, so "%.0s" prints the text whole.
            if (prec > 0 && text.size() > static_cast<std::size_t>(prec)) text = text.substr(0, static_cast<std::size_t>(prec));
            break;
        case 'p': {
            // Far references are linear addresses; shown normalised.
            std::uint32_t fp = src.far_pointer();
            // The low 4 bits are the offset and the rest is the segment; both are built lowest
            // digit first, then reversed together. For example, 0x12345 builds 5:4321, which
            // reverses to 1234:5.
            int k = number_text_rev(fp & 15, 16, false, rev);
            rev[k++] = ':';
            k += number_text_rev(fp >> 4, 16, false, rev + k);
            for (int i = 0, j = k - 1; i < j; ++i, --j) std::swap(rev[i], rev[j]);
            text = std::string_view(rev, static_cast<std::size_t>(k));
            break;
        }
        default:
            // "%%" and any unknown conversion print the character itself and use up no argument.
            one[0] = conv;
            text = std::string_view(one, 1);
            break;
        }

        int len = static_cast<int>(text.size());
        int pad = width > len ? width - len : 0;
        char pc = zero ? '0' : ' ';
        // Centring puts the smaller half before the text, so a pad of 5 gives 2 before and 3
        // after. The same pad character is used on both sides, so "%-05d" of 42 prints 42000.
        int before = centre ? pad / 2 : left ? 0 : pad;
        int after = pad - before;
        for (int i = 0; i < before; ++i) out(pc);
        for (char c : text) out(c);
        for (int i = 0; i < after; ++i) out(pc);
    }
    return out.count;
}

struct buffer_ctx {
    char* buf;
    std::size_t size;
    std::size_t n;
};

void put_buffer(void* ctx, char c) {
    auto* b = static_cast<buffer_ctx*>(ctx);
    // One byte is always kept for the terminator: a buffer of size 8 stores at most 7 characters,
    // and later ones are dropped.
    if (b->n + 1 < b->size) b->buf[b->n++] = c;
}

void put_file(void* ctx, char c) { std::fputc(static_cast<unsigned char>(c), static_cast<std::FILE*>(ctx)); }

void put_bios(void*, char c) {
    if (c == '\n') platform_seam::bios_teletype('\r');
    platform_seam::bios_teletype(c);
}

void put_dos(void*, char c) {
    if (c == '\n') platform_seam::dos_char_out('\r');
    platform_seam::dos_char_out(c);
}

}  // namespace

int format_to(fmt_put put, void* ctx, const char* fmt, const fmt_arg* args, std::size_t nargs) {
    array_source src(args, nargs);
    return engine(put, ctx, fmt, src);
}

int vformat_to(fmt_put put, void* ctx, const char* fmt, va_list ap) {
    va_source src(ap);
    return engine(put, ctx, fmt, src);
}

int format_buffer(char* buf, std::size_t size, const char* fmt, const fmt_arg* args, std::size_t nargs) {
    // A null or zero-size buffer gets nothing, not even a terminator.
    if (!buf || size == 0) return 0;
    buffer_ctx b{buf, size, 0};
    format_to(put_buffer, &b, fmt, args, nargs);
    // b.n never exceeds size-1, so the terminator always fits. The result is the number of
    // characters stored, not the full length that format_to counts.
    buf[b.n] = '\0';
    return static_cast<int>(b.n);
}

int format_string_va(char* buf, std::size_t size, const char* fmt, va_list ap) {
    if (!buf || size == 0) return 0;
    buffer_ctx b{buf, size, 0};
    vformat_to(put_buffer, &b, fmt, ap);
    buf[b.n] = '\0';
    return static_cast<int>(b.n);
}

int format_file_args(std::FILE* stream, const char* fmt, const fmt_arg* args, std::size_t nargs) {
    if (!stream) return 0;
    return format_to(put_file, stream, fmt, args, nargs);
}

int print_bios_args(const char* fmt, const fmt_arg* args, std::size_t nargs) {
    return format_to(put_bios, nullptr, fmt, args, nargs);
}

int print_dos_args(const char* fmt, const fmt_arg* args, std::size_t nargs) {
    return format_to(put_dos, nullptr, fmt, args, nargs);
}

}  // namespace velm

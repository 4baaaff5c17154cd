/* Writes DLT files with libdlt's own writer, for the tests: "dltwriter verbose FILE" logs verbose messages,
 * "dltwriter nonverbose FILE" logs non-verbose messages with the message ids 10-14 of the FIBEX fixture,
 * "dltwriter named FILE" logs arguments that carry names, "dltwriter text FILE" logs non-ASCII strings,
 * "dltwriter binary FILE" logs 3000 non-verbose messages of 268-408 bytes with binary payloads and no extended
 * header, "dltwriter binary-noecu FILE" the same without ECU id, "dltwriter binary-extended FILE" the same with an
 * extended header. "dltwriter carrier-serial FILE INNER" logs 200 non-verbose messages without extended header: every
 * fifth carries four or more messages (300 bytes or more) of the .dlt file INNER (written by libdlt, messages of
 * up to 200 bytes) in its payload, each behind a serial
 * header ("carrier-storage": behind its storage header as recorded, "carrier-bare": as they are), as a gateway passes
 * on another link's log; the others carry 40 bytes. FILE "-" sends the messages to a daemon instead. */
#include <dlt/dlt.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Sending to a daemon, the messages of a mode are spread over about three seconds, so that two writers logging at
 * the same time interleave message by message. */
static int to_daemon;

static void pace(int count)
{
    if (to_daemon)
        usleep(3000000 / count);
}

static int write_verbose(DltContext *ctx)
{
    DltContextData data;
    if (dlt_user_log_write_start(ctx, &data, DLT_LOG_INFO) > 0) {
        dlt_user_log_write_string(&data, "Hello");
        dlt_user_log_write_int32(&data, 5);
        dlt_user_log_write_finish(&data);
    }
    if (dlt_user_log_write_start(ctx, &data, DLT_LOG_WARN) > 0) {
        dlt_user_log_write_uint16(&data, 1234);
        dlt_user_log_write_bool(&data, 1);
        dlt_user_log_write_float32(&data, 300.5f);
        dlt_user_log_write_string(&data, "line\nfeed");
        dlt_user_log_write_finish(&data);
    }
    return 0;
}

static int write_nonverbose(DltContext *ctx)
{
    DltContextData data;
    dlt_nonverbose_mode();
    if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_INFO, 10) > 0)
        dlt_user_log_write_finish(&data);
    if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_WARN, 11) > 0) {
        dlt_user_log_write_uint16(&data, 1234);
        dlt_user_log_write_finish(&data);
    }
    if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_ERROR, 12) > 0) {
        dlt_user_log_write_uint32(&data, 70000);
        dlt_user_log_write_uint32(&data, 65536);
        dlt_user_log_write_finish(&data);
    }
    if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_INFO, 13) > 0) {
        dlt_user_log_write_uint8(&data, 5);
        dlt_user_log_write_float32(&data, 300.5f);
        dlt_user_log_write_finish(&data);
    }
    if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_INFO, 14) > 0) {
        dlt_user_log_write_string(&data, "v1.2");
        dlt_user_log_write_finish(&data);
    }
    return 0;
}

static int write_named(DltContext *ctx)
{
    DltContextData data;
    const unsigned char blob[3] = {1, 2, 3};
    if (dlt_user_log_write_start(ctx, &data, DLT_LOG_INFO) > 0) {
        dlt_user_log_write_int32_attr(&data, 42, "count", "");
        dlt_user_log_write_float32_attr(&data, 2.5f, "ratio", "s");
        dlt_user_log_write_string_attr(&data, "v", "name");
        dlt_user_log_write_finish(&data);
    }
    if (dlt_user_log_write_start(ctx, &data, DLT_LOG_INFO) > 0) {
        dlt_user_log_write_raw_attr(&data, blob, sizeof(blob), "blob");
        dlt_user_log_write_string_attr(&data, "after", "second");
        dlt_user_log_write_finish(&data);
    }
    return 0;
}

static int write_text(DltContext *ctx)
{
    DltContextData data;
    if (dlt_user_log_write_start(ctx, &data, DLT_LOG_INFO) > 0) {
        /* UTF-8 bytes in a string marked ASCII, as libdlt writes them, then one marked UTF-8, then Latin-1. */
        dlt_user_log_write_string(&data, "gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83");
        dlt_user_log_write_utf8_string(&data, "gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83");
        dlt_user_log_write_string(&data, "gr\xfc\xdf" "e");
        dlt_user_log_write_finish(&data);
    }
    return 0;
}

/* The same bytes on every run: a fixed linear congruential sequence. */
static unsigned int next_random(unsigned int *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

static int write_binary(DltContext *ctx)
{
    DltContextData data;
    unsigned char payload[400];
    unsigned int state = 5104;
    dlt_nonverbose_mode();
    for (int i = 0; i < 3000; ++i) {
        /* Standard header with ECU id, session id and timestamp (16 bytes), message id (4), raw length (2). */
        const unsigned int length = 246 + next_random(&state) % 141;
        for (unsigned int j = 0; j < length; ++j)
            payload[j] = (unsigned char)next_random(&state);
        if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_INFO, 1000 + (unsigned int)i % 50) > 0) {
            dlt_user_log_write_raw(&data, payload, (uint16_t)length);
            dlt_user_log_write_finish(&data);
        }
        pace(3000);
    }
    return 0;
}

/* Reads the records (storage header and message) of a .dlt file into buffer; returns their number, at most
 * max_records, or -1. */
static int read_records(const char *file, unsigned char *buffer, size_t size, size_t *offsets, int max_records)
{
    FILE *in = fopen(file, "rb");
    if (!in)
        return -1;
    const size_t length = fread(buffer, 1, size, in);
    fclose(in);
    int count = 0;
    for (size_t pos = 0; pos + 20 <= length && count < max_records;) {
        const size_t record = 16 + (((size_t)buffer[pos + 18] << 8) | buffer[pos + 19]);
        if (pos + record > length)
            break;
        offsets[count++] = pos;
        pos += record;
    }
    offsets[count] = length;
    return count;
}

static int write_carriers(DltContext *ctx, const char *framing, const char *inner_file)
{
    static unsigned char inner[1 << 20];
    static size_t offsets[4097];
    static unsigned char payload[1390];
    const int records = read_records(inner_file, inner, sizeof(inner), offsets, 4096);
    if (records < 4)
        return -1;
    for (int i = 0; i < records; ++i) {
        if (offsets[i + 1] - offsets[i] > 216)
            return -1;
    }
    DltContextData data;
    unsigned int state = 6301;
    int next = 0;
    dlt_nonverbose_mode();
    for (int i = 0; i < 200; ++i) {
        size_t length = 0;
        if (i % 5 == 4) {
            /* At least four messages and 300 bytes; libdlt's log buffer holds 1390. */
            for (int count = 0; count < 4 || length < 300; ++count, next = (next + 1) % records) {
                const unsigned char *record = inner + offsets[next];
                const size_t message = offsets[next + 1] - offsets[next] - 16;
                if (strcmp(framing, "carrier-serial") == 0) {
                    memcpy(payload + length, "DLS\1", 4);
                    length += 4;
                } else if (strcmp(framing, "carrier-storage") == 0) {
                    memcpy(payload + length, record, 16);
                    length += 16;
                }
                memcpy(payload + length, record + 16, message);
                length += message;
            }
        } else {
            for (; length < 40; ++length)
                payload[length] = (unsigned char)next_random(&state);
        }
        if (dlt_user_log_write_start_id(ctx, &data, DLT_LOG_INFO, 2000 + (unsigned int)i) > 0) {
            dlt_user_log_write_raw(&data, payload, (uint16_t)length);
            dlt_user_log_write_finish(&data);
        }
        pace(200);
    }
    return 0;
}

int main(int argc, char **argv)
{
    DltContext ctx;
    int result = 0;
    const int carrier = argc == 4 && strncmp(argv[1], "carrier-", 8) == 0;
    if ((argc != 3 && !carrier)
        || (strcmp(argv[1], "verbose") != 0 && strcmp(argv[1], "nonverbose") != 0 && strcmp(argv[1], "named") != 0
            && strcmp(argv[1], "text") != 0 && strncmp(argv[1], "binary", 6) != 0 && !carrier)) {
        fprintf(stderr, "usage: dltwriter verbose|nonverbose|named|text|binary|binary-noecu|binary-extended FILE\n"
                        "       dltwriter carrier-serial|carrier-storage|carrier-bare FILE INNER\n");
        return 2;
    }
    /* FILE "-": to the daemon whose pipes DLT_PIPE_DIR names, as an application logs. */
    to_daemon = strcmp(argv[2], "-") == 0;
    if (!to_daemon) {
        if (dlt_init_file(argv[2]) < 0)
            return 1;
        /* Without a maximum the file writer writes nothing. */
        dlt_set_filesize_max(8 * 1024 * 1024);
    }
    if (carrier)
        dlt_use_extended_header_for_non_verbose(0);
    if (strncmp(argv[1], "binary", 6) == 0) {
        dlt_use_extended_header_for_non_verbose(strcmp(argv[1], "binary-extended") == 0);
        dlt_with_ecu_id(strcmp(argv[1], "binary-noecu") != 0);
    }
    dlt_register_app("WRIT", "test writer");
    dlt_register_context(&ctx, "CTX1", "test context");
    if (strcmp(argv[1], "verbose") == 0)
        write_verbose(&ctx);
    else if (strcmp(argv[1], "named") == 0)
        write_named(&ctx);
    else if (strcmp(argv[1], "text") == 0)
        write_text(&ctx);
    else if (strncmp(argv[1], "binary", 6) == 0)
        write_binary(&ctx);
    else if (carrier)
        result = write_carriers(&ctx, argv[1], argv[3]);
    else
        write_nonverbose(&ctx);
    dlt_unregister_context(&ctx);
    dlt_unregister_app();
    dlt_free();
    return result == 0 ? 0 : 1;
}

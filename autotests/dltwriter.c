/* Writes DLT files with libdlt's own writer, for the tests: "dltwriter verbose FILE" logs verbose messages,
 * "dltwriter nonverbose FILE" logs non-verbose messages with the message ids 10-14 of the FIBEX fixture,
 * "dltwriter named FILE" logs arguments that carry names, "dltwriter text FILE" logs non-ASCII strings,
 * "dltwriter binary FILE" logs 3000 non-verbose messages of 268-408 bytes with binary payloads and no extended
 * header, "dltwriter binary-noecu FILE" the same without ECU id, "dltwriter binary-extended FILE" the same with an
 * extended header. */
#include <dlt/dlt.h>

#include <stdio.h>
#include <string.h>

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
    }
    return 0;
}

int main(int argc, char **argv)
{
    DltContext ctx;
    if (argc != 3
        || (strcmp(argv[1], "verbose") != 0 && strcmp(argv[1], "nonverbose") != 0 && strcmp(argv[1], "named") != 0
            && strcmp(argv[1], "text") != 0 && strncmp(argv[1], "binary", 6) != 0)) {
        fprintf(stderr, "usage: dltwriter verbose|nonverbose|named|text|binary|binary-noecu|binary-extended FILE\n");
        return 2;
    }
    if (dlt_init_file(argv[2]) < 0)
        return 1;
    /* Without a maximum the file writer writes nothing. */
    dlt_set_filesize_max(8 * 1024 * 1024);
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
    else
        write_nonverbose(&ctx);
    dlt_unregister_context(&ctx);
    dlt_unregister_app();
    dlt_free();
    return 0;
}

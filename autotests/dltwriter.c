/* Writes DLT files with libdlt's own writer, for the tests: "dltwriter verbose FILE" logs verbose messages,
 * "dltwriter nonverbose FILE" logs non-verbose messages with the message ids 10-14 of the FIBEX fixture,
 * "dltwriter named FILE" logs arguments that carry names, "dltwriter text FILE" logs non-ASCII strings. */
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

int main(int argc, char **argv)
{
    DltContext ctx;
    if (argc != 3
        || (strcmp(argv[1], "verbose") != 0 && strcmp(argv[1], "nonverbose") != 0 && strcmp(argv[1], "named") != 0
            && strcmp(argv[1], "text") != 0)) {
        fprintf(stderr, "usage: dltwriter verbose|nonverbose|named|text FILE\n");
        return 2;
    }
    if (dlt_init_file(argv[2]) < 0)
        return 1;
    /* Without a maximum the file writer writes nothing. */
    dlt_set_filesize_max(1024 * 1024);
    dlt_register_app("WRIT", "test writer");
    dlt_register_context(&ctx, "CTX1", "test context");
    if (strcmp(argv[1], "verbose") == 0)
        write_verbose(&ctx);
    else if (strcmp(argv[1], "named") == 0)
        write_named(&ctx);
    else if (strcmp(argv[1], "text") == 0)
        write_text(&ctx);
    else
        write_nonverbose(&ctx);
    dlt_unregister_context(&ctx);
    dlt_unregister_app();
    dlt_free();
    return 0;
}

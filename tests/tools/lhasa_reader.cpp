// The library's own reader, to compare zek-lha with: for every member that is
// a file, a line "NAME LENGTH" (NAME as the library gives it, its directory
// dropped) and the data lha_reader_read returns into DIR/N, N counting from 1.
//   lhasa_reader ARCHIVE DIR
#include <lhasa.h>
#include <stdio.h>
#include <string.h>

#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    LHAInputStream* stream = lha_input_stream_from(argv[1]);
    if (!stream) return 1;
    LHAReader* reader = lha_reader_new(stream);
    lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
    int n = 0;
    while (LHAFileHeader* h = lha_reader_next_file(reader)) {
        if (strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) continue;
        std::string out = std::string(argv[2]) + "/" + std::to_string(++n);
        FILE* f = fopen(out.c_str(), "wb");
        if (!f) return 1;
        char buf[4096];
        size_t got;
        while ((got = lha_reader_read(reader, buf, sizeof buf)) > 0) fwrite(buf, 1, got, f);
        fclose(f);
        printf("%s %llu\n", h->filename ? h->filename : "", static_cast<unsigned long long>(h->length));
    }
    lha_reader_free(reader);
    lha_input_stream_free(stream);
    return 0;
}

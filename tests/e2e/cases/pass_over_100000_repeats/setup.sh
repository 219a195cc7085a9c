{ echo ">many"; yes nnnc | head -n 120000; echo gggg; } > in.fa

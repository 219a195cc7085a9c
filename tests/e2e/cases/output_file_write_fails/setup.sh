ln -s /dev/full out_tnd.bed

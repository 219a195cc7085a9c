-- The index written by `tandoscan -sql BASE` (BASE_tnd.idx): one row per
-- repeat, pointing into the flank FASTA file BASE_tnd.tfa.
--
--   sqlite3 repeats.db < sql/tandoscan_index.sql
--   sqlite3 repeats.db ".mode tabs" ".import BASE_tnd.idx tandem_repeat_index"
--
-- Keys are unique within a run over one sequence; runs over several
-- records under one label can repeat a key, so the key is indexed, not
-- unique.
CREATE TABLE IF NOT EXISTS tandem_repeat_index (
    repeat_key   TEXT    NOT NULL,  -- label_start_unit_times, as in the flank header
    label        TEXT    NOT NULL,  -- the -chrom label
    flank_offset INTEGER NOT NULL   -- byte offset of the entry's first base in BASE_tnd.tfa
);
CREATE INDEX IF NOT EXISTS tandem_repeat_index_key ON tandem_repeat_index (repeat_key);

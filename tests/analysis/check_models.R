# Checks a models.csv of analysis/mixed_models.R against what the simulated
# participants hold (bench/study_runs.cpp plants the effects: 80 ms faces of
# the prompt's expression speed the response by 23 ms, of the opposite one
# slow it by 12 ms; 40 ms faces do nothing).
#   Rscript check_models.R known models.csv summary.csv docs/codebook.md
#   Rscript check_models.R edge-1 models.csv     (one participant)
#   Rscript check_models.R edge-2 models.csv     (conditions 1 and 2)
#   Rscript check_models.R no-practice models.csv
#   Rscript check_models.R no-spread models.csv  (every reaction time the same)
args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
models <- read.csv(args[2], colClasses = "character", na.strings = character(0))
failures <- character(0)
expect <- function(ok, ...) {
  if (!isTRUE(ok)) failures <<- c(failures, paste0(...))
}
number <- function(x) as.numeric(ifelse(x == "", NA, x))

figure_columns <- c("estimate", "se", "ci_low", "ci_high", "statistic", "df", "p", "p_adjusted")
figures <- models[models$kind %in% c("term", "mean", "contrast", "test", "bayes_factor"), ]

# A row gives numbers or a reason, never both, never neither.
for (k in seq_len(nrow(figures))) {
  r <- figures[k, ]
  has_numbers <- any(r[figure_columns] != "")
  label <- paste(r$model, r$kind, r$name, r$face_ms, r$relation, r$face_frames)
  expect(xor(has_numbers, r$reason != ""), label, ": numbers and reason \"", r$reason, "\"")
  if (has_numbers) {
    values <- number(unlist(r[figure_columns]))
    expect(all(is.finite(values[!is.na(values)])), label, ": a number that is not finite")
  }
}

row_of <- function(model, kind, name, face_ms = "", relation = "", face_frames = "") {
  hit <- models[models$model == model & models$kind == kind & models$name == name &
                  models$face_ms == face_ms & models$relation == relation &
                  models$face_frames == face_frames, ]
  expect(nrow(hit) == 1, model, " ", kind, " ", name, " ", face_ms, " ", relation, " ",
         face_frames, ": ", nrow(hit), " rows, not 1")
  hit[1, ]
}

# The chain starts at the maximal model, and the figures name a fit that was
# tried and used.
check_chain <- function(model) {
  fits <- models[models$model == model & models$kind == "fit", ]
  expect(nrow(fits) > 0 && fits$name[1] == "maximal", model, ": the chain does not start maximal")
  used <- models$fit[models$model == model & models$kind %in% c("term", "contrast") &
                       models$fit != ""]
  expect(length(unique(used)) == 1, model, ": the figures name ", length(unique(used)), " fits")
  if (length(used) > 0) {
    row <- fits[fits$name == used[1], ]
    expect(nrow(row) == 1 && (row$converged == "1" || grepl("singular", row$reason)), model,
           ": the fit used, ", used[1], ", is not one that converged")
    expect(all(fits$converged[fits$name != used[1]] == "0"), model,
           ": a fit before the one used converged")
    cat(model, ": ", used[1], " ", row$random_effects, "\n", sep = "")
  }
}

covers <- function(r, value) number(r$ci_low) <= value && value <= number(r$ci_high)

if (mode == "known") {
  summary <- read.csv(args[3], colClasses = "character", na.strings = character(0))
  # docs/codebook.md's table of the columns names each column, in order.
  readme <- readLines(args[4], encoding = "UTF-8")
  start <- grep("<!-- models.csv columns -->", readme, fixed = TRUE)
  table_lines <- character(0)
  if (length(start) == 1) {
    rest <- readme[(start + 1):length(readme)]
    rest <- rest[cumsum(!grepl("^\\||^$", rest)) == 0]
    table_lines <- grep("^\\| `", rest, value = TRUE)
  }
  documented <- unlist(lapply(strsplit(sub("^\\| ([^|]*) \\|.*", "\\1", table_lines), ", "),
                              function(cells) gsub("`", "", cells)))
  expect(identical(documented, names(models)), "docs/codebook.md's columns: ",
         paste(documented, collapse = " "), "; models.csv's: ", paste(names(models), collapse = " "))
  count <- function(name) number(row_of("exclusions", "exclusion", name)$estimate)
  entered <- summary[summary$in_study == "1", ]
  # The runs and trials the report analyses.
  expect(count("runs in trials.csv") == nrow(summary), "runs read: ", count("runs in trials.csv"))
  expect(count("copies set aside") == nrow(summary), "copies: ", count("copies set aside"))
  expect(count("runs analysed") == nrow(entered), "runs analysed: ", count("runs analysed"),
         ", the report's ", nrow(entered))
  expect(count("runs left out: interrupted") ==
           sum(grepl("interrupted", summary$left_out_because)), "interrupted runs")
  expect(count("runs left out: Left-right accuracy below 80 %") ==
           sum(grepl("accuracy below", summary$left_out_because)), "low-accuracy runs")
  expect(count("runs left out: Left-right accuracy below 80 %") > 0, "no low-accuracy run")
  cell_trials <- function(speed, relation) {
    part <- entered[entered[[paste0(speed, "_relation")]] == relation, ]
    sum(number(part[[paste0(speed, "_correct_with_face")]]) +
          number(part[[paste0(speed, "_correct_without_face")]]))
  }
  expect(count("trials analysed") == cell_trials("slow", "same") + cell_trials("slow", "opposite") +
           cell_trials("fast", "same") + cell_trials("fast", "opposite") +
           cell_trials("fast", "neutral"), "trials analysed: ", count("trials analysed"))
  for (cell in list(c("80", "slow", "same"), c("80", "slow", "opposite"),
                    c("40", "fast", "same"), c("40", "fast", "opposite"),
                    c("40", "fast", "neutral"))) {
    r <- row_of("relation_by_duration", "contrast", "priming", cell[1], cell[3])
    expect(number(r$trials) == cell_trials(cell[2], cell[3]), "priming ", cell[1], " ", cell[3],
           ": ", r$trials, " trials, the report's ", cell_trials(cell[2], cell[3]))
  }
  check_chain("relation_by_duration")
  check_chain("frames_40ms")

  # The 80 ms effect is found: the same expression speeds the response, the
  # opposite one does less, each interval covers the truth.
  same <- row_of("relation_by_duration", "contrast", "priming", "80", "same")
  opposite <- row_of("relation_by_duration", "contrast", "priming", "80", "opposite")
  difference <- row_of("relation_by_duration", "contrast", "same - opposite", "80")
  expect(number(same$p) < 0.05 && number(same$estimate) > 0 && covers(same, 23),
         "80 ms same: ", same$estimate, " [", same$ci_low, ", ", same$ci_high, "], p ", same$p)
  expect(covers(opposite, -12), "80 ms opposite: ", opposite$estimate)
  expect(number(difference$p) < 0.05 && covers(difference, 35), "80 ms same - opposite: ",
         difference$estimate, " [", difference$ci_low, ", ", difference$ci_high, "]")
  # And no 40 ms one: every interval covers 0, no omnibus test finds one.
  for (relation in c("same", "opposite", "neutral")) {
    r <- row_of("relation_by_duration", "contrast", "priming", "40", relation)
    expect(covers(r, 0), "40 ms ", relation, ": ", r$estimate, " [", r$ci_low, ", ", r$ci_high, "]")
    for (frames in c("10", "5", "1")) {
      r <- row_of("frames_40ms", "contrast", "priming", "40", relation, frames)
      expect(number(r$p_adjusted) >= 0.05, "40 ms ", relation, " ", frames, " frames: p adjusted ",
             r$p_adjusted)
    }
    r <- row_of("frames_40ms", "test", "frames", "40", relation)
    expect(number(r$p) >= 0.05, "frames within ", relation, ": p ", r$p)
  }
  r <- row_of("relation_by_duration", "test", "relation", "40")
  expect(number(r$p) >= 0.05 && number(r$df_num) == 2, "relation at 40 ms: F(", r$df_num, ") p ",
         r$p)
  r <- row_of("frames_40ms", "term", "relation:face", "", "")
  expect(number(r$p) >= 0.05, "relation:face at 40 ms: p ", r$p)
  if (requireNamespace("BayesFactor", quietly = TRUE)) {
    r <- row_of("bayes_40ms", "bayes_factor", "relation", "40")
    expect(number(r$estimate) < 1, "BF10 of relation at 40 ms: ", r$estimate)
  }
  # The known effects beside the estimates, for the record.
  shown <- models[models$model == "relation_by_duration" & models$kind == "contrast", ]
  truth <- c("80 same priming" = 23, "80 opposite priming" = -12, "80  same - opposite" = 35,
             "40 same priming" = 0, "40 opposite priming" = 0, "40 neutral priming" = 0)
  for (k in seq_len(nrow(shown))) {
    s <- shown[k, ]
    key <- paste(s$face_ms, s$relation, s$name)
    cat(sprintf("%-28s truth %6s  estimate %7.2f  [%7.2f, %7.2f]  p %s\n", key,
                if (key %in% names(truth)) truth[[key]] else "0", number(s$estimate),
                number(s$ci_low), number(s$ci_high), s$p))
  }
}

if (mode == "edge-1") {
  # One participant: every figure gives its reason instead of a number.
  model_rows <- figures[figures$model %in% c("relation_by_duration", "frames_40ms"), ]
  expect(nrow(model_rows) > 10, "only ", nrow(model_rows), " model rows")
  expect(all(grepl("one participant", model_rows$reason)), "a model row without \"one participant\"")
  bayes <- figures[figures$model == "bayes_40ms", ]
  expect(nrow(bayes) == 4 && all(bayes$reason != ""), "Bayes factors without reasons")
  expect(!any(models$kind == "fit"), "a fit was tried with one participant")
}

if (mode == "edge-2") {
  # Condition 1 and 2: both have the same relation at 80 ms; at 40 ms one
  # has the same, the other the opposite one, and none the neutral face.
  reason <- function(...) row_of("relation_by_duration", ...)$reason
  expect(reason("contrast", "priming", "80", "same") == "", "80 ms same not estimated")
  expect(grepl("no correct trials", reason("contrast", "priming", "80", "opposite")),
         "80 ms opposite: ", reason("contrast", "priming", "80", "opposite"))
  expect(grepl("one participant", reason("contrast", "priming", "40", "same")), "40 ms same")
  expect(grepl("one participant", reason("contrast", "priming", "40", "opposite")),
         "40 ms opposite")
  expect(grepl("no correct trials", reason("contrast", "priming", "40", "neutral")),
         "40 ms neutral")
  expect(grepl("not estimable", reason("contrast", "same - opposite", "80")), "80 ms comparison")
  expect(grepl("not estimable", reason("test", "relation", "40")), "the 40 ms relation test")
  fast <- figures[figures$model %in% c("frames_40ms", "bayes_40ms"), ]
  expect(all(fast$reason != ""), "a 40 ms figure from one participant per relation")
}

if (mode == "no-practice") {
  # The 80 ms faces run in the practice blocks only: their figures say so;
  # the 40 ms ones come from the other six Left-right blocks.
  slow <- figures[figures$face_ms == "80", ]
  expect(nrow(slow) > 0 && all(grepl("practice block", slow$reason)), "80 ms without practice")
  expect(all(slow$blocks %in% c("", "none")), "80 ms blocks: ", paste(unique(slow$blocks)))
  for (relation in c("same", "opposite", "neutral")) {
    r <- row_of("relation_by_duration", "contrast", "priming", "40", relation)
    expect(r$reason == "" && r$blocks == "2, 3, 4, 6, 7, 8", "40 ms ", relation, ": \"",
           r$reason, "\", blocks ", r$blocks)
  }
  expect(number(row_of("exclusions", "exclusion",
                       "trials left out: practice blocks (--no-practice)")$estimate) > 0,
         "no practice trial left out")
}

if (mode == "no-spread") {
  # Every reaction time the same: no figure, each with its reason.
  expect(nrow(figures) > 10 && all(grepl("no spread", figures$reason)), "no spread: ",
         paste(unique(figures$reason[!grepl("no spread", figures$reason)]), collapse = "; "))
}

if (length(failures) > 0) {
  cat(paste("FAILED:", failures), sep = "\n")
  quit(save = "no", status = 1)
}
cat(mode, ": all checks passed\n", sep = "")

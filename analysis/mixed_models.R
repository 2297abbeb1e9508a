#!/usr/bin/env Rscript
# Trial-level linear mixed models of the priming effect, over the trials that
# maskface-results export writes:
#
#   Rscript mixed_models.R trials.csv models.csv [--runs runs.csv]
#       [--rt-min MS] [--rt-max MS] [--min-accuracy PERCENT] [--keep-incomplete]
#       [--no-practice]
#
# The data are the correct first reaction times of the Left-right blocks, under
# the report's rules (maskface-results report): runs whose record has
# problems, interrupted runs, runs with a block not completed and runs whose
# Left-right first responses are correct less often than the minimum are left
# out, copies set aside by the copy rule never enter, and first reaction times
# outside rt-min to rt-max (inclusive) leave the data; --no-practice leaves
# the practice blocks (1 and 5, whose introduction says so) out of the
# models. The options are the report's, with its defaults.
#
# Two models, each with random effects per participant, fitted with lme4 and
# tested with lmerTest (Satterthwaite's degrees of freedom):
#   relation_by_duration  rt ~ cell * face, a cell being a face duration and
#                         the masked face's relation to the prompt (80 ms:
#                         same, opposite; 40 ms: same, opposite, neutral)
#   frames_40ms           the 40 ms blocks: rt ~ relation * frames * face
# Each is fitted down a chain of random-effects structures, from the maximal
# one the design allows (the within-participant factors, correlated) to random
# intercepts only; the first that converges to a fit off the boundary is used,
# and models.csv says which. Estimated marginal means and contrasts come from
# emmeans; the priming effect is the mean without the masked face minus the
# mean with it (positive: the face sped the response), as on the report's page.
# A Bayes factor for the 40 ms faces comes from BayesFactor where it is
# installed.
#
# models.csv has one row per fit tried, model term, mean, contrast, Bayes
# factor and exclusion count; a figure the data cannot give is an empty cell
# with the reason in the column "reason". The columns are described in the
# codebook (docs/codebook.md).

usage <- paste(
  "usage: Rscript mixed_models.R trials.csv models.csv [--runs runs.csv]",
  "                              [--rt-min MS] [--rt-max MS] [--min-accuracy PERCENT]",
  "                              [--keep-incomplete] [--no-practice]",
  sep = "\n")

fail <- function(...) {
  message("mixed_models.R: ", ...)
  quit(save = "no", status = 2)
}

# ---------------------------------------------------------------------------
# The command line.

whole_number <- function(text, option, largest) {
  if (!grepl("^[0-9]+$", text) || as.numeric(text) > largest) {
    fail(option, " needs a whole number from 0 to ", largest, "\n", usage)
  }
  as.numeric(text)
}

parse_arguments <- function(args) {
  options <- list(trials = NULL, models = NULL, runs = NULL, rt_min = 150, rt_max = 3000,
                  min_accuracy = 80, keep_incomplete = FALSE, no_practice = FALSE)
  files <- character(0)
  i <- 1
  while (i <= length(args)) {
    arg <- args[i]
    if (arg %in% c("--runs", "--rt-min", "--rt-max", "--min-accuracy")) {
      if (i == length(args) || args[i + 1] == "") fail(arg, " needs a value\n", usage)
      value <- args[i + 1]
      if (arg == "--runs") options$runs <- value
      if (arg == "--rt-min") options$rt_min <- whole_number(value, arg, 600000)
      if (arg == "--rt-max") options$rt_max <- whole_number(value, arg, 600000)
      if (arg == "--min-accuracy") options$min_accuracy <- whole_number(value, arg, 100)
      i <- i + 2
      next
    }
    if (arg == "--keep-incomplete") {
      options$keep_incomplete <- TRUE
    } else if (arg == "--no-practice") {
      options$no_practice <- TRUE
    } else if (startsWith(arg, "--")) {
      fail("unknown option \"", arg, "\"\n", usage)
    } else {
      files <- c(files, arg)
    }
    i <- i + 1
  }
  if (length(files) != 2) fail("needs trials.csv and models.csv\n", usage)
  if (options$rt_min > options$rt_max) {
    fail("--rt-min ", options$rt_min, " lies above --rt-max ", options$rt_max)
  }
  options$trials <- files[1]
  options$models <- files[2]
  if (normalizePath(options$models, mustWork = FALSE) ==
      normalizePath(options$trials, mustWork = FALSE)) {
    fail("models.csv would overwrite ", options$trials)
  }
  options
}

# ---------------------------------------------------------------------------
# Reading the export.

read_export <- function(path, needed, what) {
  if (!file.exists(path)) fail(path, ": cannot be opened")
  table <- tryCatch(
    read.csv(path, colClasses = "character", na.strings = character(0), check.names = FALSE,
             encoding = "UTF-8", fileEncoding = "UTF-8"),
    error = function(e) fail(path, ": cannot be read as CSV (", conditionMessage(e), ")"))
  missing <- setdiff(needed, names(table))
  if (length(missing) > 0) {
    fail(path, ": lacks the columns ", paste(missing, collapse = ", "),
         " (is it the ", what, " of maskface-results export?)")
  }
  table
}

trial_columns <- c("file", "run", "condition", "block_position", "family", "face_duration",
                   "faces_shown", "block_status", "masked_face", "prompt", "first_rt", "correct")
run_columns <- c("file", "run", "blocks_completed", "problems", "interrupted")

# The masked face's relation to the prompt; "" for a trial without a face.
trial_relation <- function(masked_face, prompt) {
  ifelse(masked_face == "neutral", "neutral",
         ifelse(masked_face %in% c("happy", "angry"),
                ifelse(masked_face == prompt, "same", "opposite"), ""))
}

# ---------------------------------------------------------------------------
# Which runs enter, by the report's rules.

run_verdicts <- function(trials, runs, rules) {
  ids <- unique(trials$participant)
  verdict <- data.frame(participant = ids, stringsAsFactors = FALSE)
  left_right <- trials$family == "left-right" & trials$block_status %in% c("complete", "partial") &
    trials$first_rt != ""
  answered <- tapply(left_right, factor(trials$participant, levels = ids), sum)
  correct <- tapply(left_right & trials$correct == "1", factor(trials$participant, levels = ids),
                    sum)
  verdict$left_right_answered <- as.vector(answered)
  verdict$low_accuracy <- verdict$left_right_answered > 0 &
    as.vector(correct) / verdict$left_right_answered < rules$min_accuracy / 100
  if (!is.null(runs)) {
    runs$participant <- paste(runs$file, runs$run, sep = "\r")
    found <- match(ids, runs$participant)
    if (anyNA(found)) {
      fail("runs.csv does not hold every run of trials.csv (first missing: ",
           sub("\r", " run ", ids[is.na(found)][1]), "); export both from the same files")
    }
    verdict$problems <- runs$problems[found] != ""
    verdict$interrupted <- runs$interrupted[found] == "1"
    verdict$blocks_completed <- as.numeric(runs$blocks_completed[found])
  } else {
    # Without runs.csv: a damaged block is a problem of its record; an
    # interrupted run that completed all twelve blocks cannot be told.
    damaged <- tapply(trials$block_status == "damaged", factor(trials$participant, levels = ids),
                      any)
    complete <- unique(trials[trials$block_status == "complete", c("participant", "block_position")])
    verdict$problems <- as.vector(damaged)
    verdict$interrupted <- FALSE
    verdict$blocks_completed <- as.vector(table(factor(complete$participant, levels = ids)))
  }
  verdict$incomplete <- verdict$blocks_completed < 12
  verdict$enters <- !verdict$problems & !verdict$low_accuracy &
    (rules$keep_incomplete | (!verdict$interrupted & !verdict$incomplete))
  verdict
}

# ---------------------------------------------------------------------------
# Rows of models.csv.

model_columns <- c("model", "kind", "name", "face_ms", "relation", "face_frames", "blocks", "fit",
                   "random_effects", "converged", "estimate", "unit", "se", "ci_low", "ci_high",
                   "statistic", "df_num", "df", "p", "p_adjusted", "participants", "trials",
                   "reason")

rows <- list()

add_row <- function(...) {
  values <- list(...)
  unknown <- setdiff(names(values), model_columns)
  if (length(unknown) > 0) stop("unknown column ", unknown[1])
  row <- as.list(setNames(rep(NA, length(model_columns)), model_columns))
  row[names(values)] <- values
  rows[[length(rows) + 1]] <<- row
}

# A figure that divides by a spread is only written where there is one.
spread_reason <- function(se, estimate) {
  if (is.na(se) || !is.finite(se)) return("not estimable: no standard error")
  if (se <= 1e-9 * max(1, abs(estimate))) return("no spread: the standard error is zero")
  ""
}

# ---------------------------------------------------------------------------
# The fits.

# The random-effects codes of the within-participant factors (a formula's
# right side, "face * frames"): the columns of their sum-coded model matrix
# (without the intercept), added to the data as numbers so that a fit can keep
# or drop each one, with a label for each.
random_codes <- function(data, within) {
  if (within == "") return(list(data = data, columns = character(0), labels = character(0)))
  form <- as.formula(paste("~", within))
  factors <- all.vars(form)
  contrasts <- lapply(factors, function(f) "contr.sum")
  names(contrasts) <- factors
  matrix <- model.matrix(form, data, contrasts.arg = contrasts)[, -1, drop = FALSE]
  labels <- colnames(matrix)
  # face1 -> face, frames1 -> frames(10): a factor's code named by its level;
  # face_ms80 -> face_ms=80: the level a nested code holds to.
  for (f in factors) {
    levels_f <- levels(data[[f]])
    for (k in seq_len(length(levels_f) - 1)) {
      label <- if (length(levels_f) == 2) f else paste0(f, "(", levels_f[k], ")")
      labels <- gsub(paste0("\\b", f, k, "\\b"), label, labels)
    }
    for (level in levels_f) {
      labels <- gsub(paste0("\\b", f, level, "\\b"), paste0(f, "=", level), labels)
    }
  }
  columns <- paste0("re_", seq_len(ncol(matrix)))
  for (k in seq_along(columns)) data[[columns[k]]] <- matrix[, k]
  list(data = data, columns = columns, labels = labels)
}

random_part <- function(columns, correlated) {
  terms <- paste(c("1", columns), collapse = " + ")
  paste0("(", terms, if (correlated) " | " else " || ", "participant)")
}

random_label <- function(labels, correlated) {
  paste0("(", paste(c("1", labels), collapse = " + "), if (correlated) " | " else " || ",
         "participant)")
}

# One lmer fit, with what went wrong: an error, a warning of the optimiser, or
# a fit on the boundary (a variance of zero or a correlation of one).
try_fit <- function(fixed, random, data) {
  warnings <- character(0)
  fit <- tryCatch(
    withCallingHandlers(
      suppressMessages(lme4::lmer(as.formula(paste(fixed, "+", random)), data = data,
                                  REML = TRUE, control = lme4::lmerControl(optimizer = "bobyqa"))),
      warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }),
    error = function(e) e)
  if (inherits(fit, "error")) {
    return(list(fit = NULL, problem = paste("did not fit:", conditionMessage(fit))))
  }
  problem <- ""
  if (length(warnings) > 0) {
    problem <- paste("did not converge:", warnings[1])
  } else if (lme4::isSingular(fit)) {
    problem <- "singular: a variance estimated at zero or a correlation at one"
  }
  list(fit = fit, problem = problem)
}

# The chain: maximal, the same without correlations, that with the codes whose
# variance came out zero dropped (the slopes the data support), intercepts
# only. Each try is written as a "fit" row; the first without a problem is
# used. When every one has a problem, the intercepts-only fit is used if it
# fitted at all and only its intercepts' variance is zero: it then equals a
# fit without participants' intercepts, which the row says.
# The fit used, with lmerTest's Satterthwaite degrees of freedom (computed
# for it alone: the other tries need only lme4).
with_satterthwaite <- function(used) {
  if (is.null(used)) return(NULL)
  used$fit <- suppressMessages(suppressWarnings(lmerTest::as_lmerModLmerTest(used$fit)))
  used
}

fit_chain <- function(model, fixed, data, within) {
  with_satterthwaite(chain_steps(model, fixed, data, within))
}

chain_steps <- function(model, fixed, data, within) {
  codes <- random_codes(data, within)
  data <- codes$data
  steps <- list()
  if (length(codes$columns) > 0) {
    steps[[length(steps) + 1]] <- list(name = "maximal", columns = codes$columns, correlated = TRUE)
    steps[[length(steps) + 1]] <- list(name = "uncorrelated", columns = codes$columns,
                                       correlated = FALSE)
  }
  used <- NULL
  for (step in steps) {
    tried <- try_fit(fixed, random_part(step$columns, step$correlated), data)
    labels <- codes$labels[match(step$columns, codes$columns)]
    add_row(model = model, kind = "fit", name = step$name, fit = step$name,
            random_effects = random_label(labels, step$correlated),
            converged = as.integer(tried$problem == ""),
            reason = if (tried$problem == "") NA else tried$problem)
    if (tried$problem == "") {
      used <- list(fit = tried$fit, name = step$name,
                   random = random_label(labels, step$correlated))
      break
    }
    # From the uncorrelated fit, drop the codes whose standard deviation is
    # zero, and try once more with the rest.
    if (!step$correlated && !is.null(tried$fit)) {
      sds <- as.data.frame(lme4::VarCorr(tried$fit))
      sds <- sds[sds$grp != "Residual" & is.na(sds$var2), ]
      zero <- sds$var1[sds$sdcor <= 1e-4 * sigma(tried$fit)]
      kept <- setdiff(step$columns, zero)
      if (length(kept) > 0 && length(kept) < length(step$columns)) {
        pruned <- try_fit(fixed, random_part(kept, FALSE), data)
        pruned_labels <- codes$labels[match(kept, codes$columns)]
        add_row(model = model, kind = "fit", name = "supported slopes", fit = "supported slopes",
                random_effects = random_label(pruned_labels, FALSE),
                converged = as.integer(pruned$problem == ""),
                reason = if (pruned$problem == "") NA else pruned$problem)
        if (pruned$problem == "") {
          used <- list(fit = pruned$fit, name = "supported slopes",
                       random = random_label(pruned_labels, FALSE))
          break
        }
      }
    }
  }
  if (is.null(used)) {
    tried <- try_fit(fixed, "(1 | participant)", data)
    name <- "intercepts"
    note <- tried$problem
    if (!is.null(tried$fit) && startsWith(tried$problem, "singular")) {
      name <- "intercepts (singular)"
      note <- paste("singular: the participants' intercepts do not vary; used, as a fit",
                    "without them")
    }
    add_row(model = model, kind = "fit", name = name, fit = name,
            random_effects = "(1 | participant)",
            converged = as.integer(tried$problem == ""), reason = if (note == "") NA else note)
    if (!is.null(tried$fit) && (tried$problem == "" || startsWith(tried$problem, "singular"))) {
      used <- list(fit = tried$fit, name = name, random = "(1 | participant)")
    }
  }
  used
}

# ---------------------------------------------------------------------------
# Terms, means and contrasts of a fit.

write_terms <- function(model, used, participants, trials) {
  terms <- tryCatch(anova(used$fit, type = 3, ddf = "Satterthwaite"), error = function(e) e)
  if (inherits(terms, "error")) {
    add_row(model = model, kind = "term", name = "all terms", fit = used$name,
            random_effects = used$random, reason = paste("not estimable:",
                                                         conditionMessage(terms)))
    return()
  }
  for (k in seq_len(nrow(terms))) {
    reason <- if (is.finite(terms$`F value`[k]) && is.finite(terms$DenDF[k])) NA else
      "not estimable: no spread for this term"
    add_row(model = model, kind = "term", name = rownames(terms)[k], fit = used$name,
            random_effects = used$random,
            statistic = if (is.na(reason)) terms$`F value`[k] else NA,
            df_num = terms$NumDF[k], df = if (is.na(reason)) terms$DenDF[k] else NA,
            p = if (is.na(reason)) terms$`Pr(>F)`[k] else NA, unit = "F",
            participants = participants, trials = trials, reason = reason)
  }
}

# A contrast row from one line of an emmeans contrast summary (with
# confidence limits), unless the spread is not there.
add_contrast <- function(model, kind, name, line, used, cell, participants, trials) {
  reason <- spread_reason(line$SE, line$estimate)
  numbers <- reason == ""
  add_row(model = model, kind = kind, name = name, face_ms = cell$face_ms,
          relation = cell$relation, face_frames = cell$face_frames, fit = used$name,
          random_effects = used$random,
          estimate = if (numbers) line$estimate else NA, unit = "ms",
          se = if (numbers) line$SE else NA, ci_low = if (numbers) line$lower.CL else NA,
          ci_high = if (numbers) line$upper.CL else NA,
          statistic = if (numbers) line$t.ratio else NA, df = if (numbers) line$df else NA,
          p = if (numbers) line$p.value else NA, participants = participants, trials = trials,
          reason = if (numbers) NA else reason)
}

# Coefficients over an emmeans grid: +1 for the cell without the face, -1
# for the cell with it, where `where` holds.
priming_weights <- function(grid, where) {
  (where & grid$face == "without") - (where & grid$face == "with")
}

contrast_lines <- function(emm, weights) {
  result <- emmeans::contrast(emm, method = weights, adjust = "none")
  summary(result, infer = c(TRUE, TRUE))
}

joint_test <- function(emm, weights) {
  test <- emmeans::test(emmeans::contrast(emm, method = weights, adjust = "none"), joint = TRUE)
  test
}

add_joint <- function(model, name, test, used, cell, participants, trials) {
  ok <- is.finite(test$F.ratio) && is.finite(test$df2)
  add_row(model = model, kind = "test", name = name, face_ms = cell$face_ms,
          relation = cell$relation, face_frames = cell$face_frames, fit = used$name,
          random_effects = used$random, unit = "F",
          statistic = if (ok) test$F.ratio else NA, df_num = test$df1,
          df = if (ok) test$df2 else NA, p = if (ok) test$p.value else NA,
          participants = participants, trials = trials,
          reason = if (ok) NA else "no spread: the test cannot be computed")
}

# ---------------------------------------------------------------------------
# The cells of the design and who has trials in them.

cell_of <- function(face_ms, relation, face_frames = NA) {
  list(face_ms = face_ms, relation = relation, face_frames = face_frames)
}

# Participants with trials both with and without the face in a part of the
# data, and its trials.
cell_counts <- function(data) {
  both <- tapply(data$face, data$participant, function(f) length(unique(f)) == 2)
  list(participants = sum(both, na.rm = TRUE), trials = nrow(data))
}

# The block positions whose introduction tells the participant that a
# practice block follows: the first block of each half, both with 80 ms faces.
practice_positions <- c(1, 5)
# The trials --no-practice left out, to say why a cell is then empty.
practice_dropped <- NULL

# "2, 3, 4", "1, 5 (practice)": the block positions a figure comes from.
blocks_text <- function(positions) {
  positions <- sort(unique(positions))
  if (length(positions) == 0) return("none")
  practice <- positions %in% practice_positions
  paste0(paste(positions, collapse = ", "),
         if (all(practice)) " (practice)" else if (any(practice)) " (some practice)" else "")
}

cell_reason <- function(counts, dropped = NULL) {
  if (counts$trials == 0 && !is.null(dropped) && nrow(dropped) > 0) {
    return("every block with these faces is a practice block, left out by --no-practice")
  }
  if (counts$trials == 0) return("no correct trials in this cell")
  if (counts$participants == 0) return("no participant has trials both with and without the face")
  if (counts$participants == 1) return("one participant in this cell")
  ""
}

# Rows without numbers for every figure of a model that cannot be fitted.
not_estimable <- function(model, names_cells, reason) {
  for (entry in names_cells) {
    add_row(model = model, kind = entry$kind, name = entry$name, face_ms = entry$cell$face_ms,
            relation = entry$cell$relation, face_frames = entry$cell$face_frames,
            participants = entry$participants, trials = entry$trials, reason = reason)
  }
}

relations_at <- list("80" = c("same", "opposite"), "40" = c("same", "opposite", "neutral"))
frame_levels <- c("10", "5", "1")

# Holm's adjustment over a family: the rows of one model, kind and face
# duration whose names are among `names`.
holm <- function(model, kind, names, face_ms) {
  picked <- which(vapply(rows, function(r) {
    identical(r$model, model) && identical(r$kind, kind) && isTRUE(r$name %in% names) &&
      identical(r$face_ms, face_ms) && !is.na(r$p)
  }, logical(1)))
  if (length(picked) == 0) return()
  adjusted <- p.adjust(vapply(rows[picked], function(r) r$p, numeric(1)), method = "holm")
  for (k in seq_along(picked)) rows[[picked[k]]]$p_adjusted <<- adjusted[k]
}

# ---------------------------------------------------------------------------
# Model 1: the priming effect by face duration and relation.

relation_by_duration <- function(data, participants_total) {
  model <- "relation_by_duration"
  # Which cells can give a figure.
  cells <- list()
  for (ms in names(relations_at)) {
    for (relation in relations_at[[ms]]) {
      part <- data[data$face_ms == ms & data$relation == relation, ]
      counts <- cell_counts(part)
      dropped <- if (is.null(practice_dropped)) NULL else
        practice_dropped[practice_dropped$face_ms == ms & practice_dropped$relation == relation, ]
      cells[[paste(ms, relation)]] <- list(face_ms = ms, relation = relation, counts = counts,
                                          reason = cell_reason(counts, dropped))
    }
  }
  usable <- names(cells)[vapply(cells, function(c) c$reason == "", logical(1))]
  figures <- list()
  for (key in names(cells)) {
    c <- cells[[key]]
    for (face in c("without", "with")) {
      figures[[length(figures) + 1]] <- list(kind = "mean", name = paste("mean rt", face, "face"),
                                             cell = cell_of(c$face_ms, c$relation),
                                             participants = c$counts$participants,
                                             trials = c$counts$trials, reason = c$reason,
                                             face = face)
    }
    figures[[length(figures) + 1]] <- list(kind = "contrast", name = "priming",
                                           cell = cell_of(c$face_ms, c$relation),
                                           participants = c$counts$participants,
                                           trials = c$counts$trials, reason = c$reason)
  }
  comparisons <- list()
  for (ms in names(relations_at)) {
    r <- relations_at[[ms]]
    for (a in seq_along(r)) {
      for (b in seq_along(r)) {
        if (a < b) comparisons[[length(comparisons) + 1]] <- list(ms = ms, a = r[a], b = r[b])
      }
    }
  }
  model_data <- data[paste(data$face_ms, data$relation) %in% usable, ]
  whole_reason <- ""
  n_model <- length(unique(model_data$participant))
  if (participants_total < 2) {
    whole_reason <- "one participant: a mixed model needs two or more"
  } else if (length(usable) == 0) {
    whole_reason <- "no cell has two participants with trials both with and without the face"
  } else if (n_model < 2) {
    whole_reason <- "one participant: a mixed model needs two or more"
  } else if (sd(model_data$rt) <= 1e-9 * mean(model_data$rt)) {
    whole_reason <- "no spread: every reaction time is the same"
  }
  used <- NULL
  if (whole_reason == "") {
    model_data$cell <- factor(paste(model_data$face_ms, model_data$relation),
                              levels = intersect(names(cells), usable))
    model_data$face <- factor(model_data$face, levels = c("without", "with"))
    model_data$face_ms <- factor(model_data$face_ms, levels = intersect(c("80", "40"),
                                                                          model_data$face_ms))
    # The priming effect may vary by participant at each face duration.
    within <- if (nlevels(model_data$face_ms) == 2) "face_ms / face" else "face"
    fixed <- if (nlevels(model_data$cell) > 1) "rt ~ cell * face" else "rt ~ face"
    used <- fit_chain(model, fixed, model_data, within)
    if (is.null(used)) whole_reason <- "no model of the chain could be fitted"
  }
  if (whole_reason != "") {
    not_estimable(model, c(list(list(kind = "term", name = "all terms", cell = cell_of(NA, NA),
                                     participants = participants_total, trials = nrow(data))),
                           figures), whole_reason)
    for (cmp in comparisons) {
      add_row(model = model, kind = "contrast", name = paste(cmp$a, "-", cmp$b),
              face_ms = cmp$ms, reason = whole_reason)
    }
    add_row(model = model, kind = "test", name = "relation", face_ms = "40", reason = whole_reason)
    return(invisible(NULL))
  }
  write_terms(model, used, n_model, nrow(model_data))
  specs <- if (nlevels(model_data$cell) > 1) ~ face * cell else ~ face
  emm <- emmeans::emmeans(used$fit, specs, lmer.df = "satterthwaite")
  grid <- emm@grid
  if (is.null(grid$cell)) grid$cell <- levels(model_data$cell)[1]
  means <- summary(emm)
  for (f in figures) {
    key <- paste(f$cell$face_ms, f$cell$relation)
    if (f$reason != "") {
      add_row(model = model, kind = f$kind, name = f$name, face_ms = f$cell$face_ms,
              relation = f$cell$relation, participants = f$participants, trials = f$trials,
              fit = used$name, random_effects = used$random, reason = f$reason)
      next
    }
    if (f$kind == "mean") {
      k <- which(grid$face == f$face & grid$cell == key)
      line <- means[k, ]
      reason <- spread_reason(line$SE, line$emmean)
      numbers <- reason == ""
      add_row(model = model, kind = "mean", name = f$name, face_ms = f$cell$face_ms,
              relation = f$cell$relation, fit = used$name, random_effects = used$random,
              estimate = if (numbers) line$emmean else NA, unit = "ms",
              se = if (numbers) line$SE else NA, ci_low = if (numbers) line$lower.CL else NA,
              ci_high = if (numbers) line$upper.CL else NA, df = if (numbers) line$df else NA,
              participants = f$participants, trials = f$trials,
              reason = if (numbers) NA else reason)
    } else {
      weights <- list(priming = priming_weights(grid, grid$cell == key))
      add_contrast(model, "contrast", "priming", contrast_lines(emm, weights)[1, ], used, f$cell,
                   f$participants, f$trials)
    }
  }
  # The relations compared within a face duration: the difference of their
  # priming effects.
  for (cmp in comparisons) {
    ka <- paste(cmp$ms, cmp$a)
    kb <- paste(cmp$ms, cmp$b)
    name <- paste(cmp$a, "-", cmp$b)
    missing <- c(ka, kb)[!c(ka, kb) %in% usable]
    if (length(missing) > 0) {
      add_row(model = model, kind = "contrast", name = name, face_ms = cmp$ms,
              fit = used$name, random_effects = used$random,
              reason = paste0("not estimable: ", cells[[missing[1]]]$reason, " (",
                              cells[[missing[1]]]$relation, ")"))
      next
    }
    weights <- list(priming_weights(grid, grid$cell == ka) - priming_weights(grid, grid$cell == kb))
    counts_a <- cells[[ka]]$counts
    counts_b <- cells[[kb]]$counts
    add_contrast(model, "contrast", name, contrast_lines(emm, weights)[1, ], used,
                 cell_of(cmp$ms, NA), counts_a$participants + counts_b$participants,
                 counts_a$trials + counts_b$trials)
  }
  # The omnibus test of relation within each face duration: do the priming
  # effects of its relations differ at all?
  for (ms in names(relations_at)) {
    present <- intersect(paste(ms, relations_at[[ms]]), usable)
    if (length(relations_at[[ms]]) < 3) next
    if (length(present) < 2) {
      add_row(model = model, kind = "test", name = "relation", face_ms = ms, fit = used$name,
              random_effects = used$random,
              reason = "not estimable: fewer than two relations have two participants")
      next
    }
    weights <- lapply(present[-1], function(k) {
      priming_weights(grid, grid$cell == present[1]) - priming_weights(grid, grid$cell == k)
    })
    names(weights) <- present[-1]
    n <- sum(vapply(present, function(k) cells[[k]]$counts$participants, numeric(1)))
    t <- sum(vapply(present, function(k) cells[[k]]$counts$trials, numeric(1)))
    add_joint(model, "relation", joint_test(emm, weights), used, cell_of(ms, NA), n, t)
  }
  for (ms in names(relations_at)) {
    holm(model, "contrast", "priming", ms)
    holm(model, "contrast", vapply(comparisons, function(cmp) paste(cmp$a, "-", cmp$b), ""), ms)
  }
  invisible(NULL)
}

# ---------------------------------------------------------------------------
# Model 2: the 40 ms faces by relation and face-frame level.

frames_40ms <- function(data, participants_total) {
  model <- "frames_40ms"
  fast <- data[data$face_ms == "40", ]
  cells <- list()
  for (relation in relations_at[["40"]]) {
    for (frames in frame_levels) {
      part <- fast[fast$relation == relation & fast$face_frames == frames, ]
      counts <- cell_counts(part)
      cells[[paste(relation, frames)]] <- list(relation = relation, frames = frames,
                                              counts = counts, reason = cell_reason(counts))
    }
  }
  usable <- names(cells)[vapply(cells, function(c) c$reason == "", logical(1))]
  model_data <- fast[paste(fast$relation, fast$face_frames) %in% usable, ]
  n_model <- length(unique(model_data$participant))
  whole_reason <- ""
  if (participants_total < 2 || (length(usable) > 0 && n_model < 2)) {
    whole_reason <- "one participant: a mixed model needs two or more"
  } else if (length(usable) == 0) {
    whole_reason <- "no 40 ms cell has two participants with trials both with and without the face"
  } else if (sd(model_data$rt) <= 1e-9 * mean(model_data$rt)) {
    whole_reason <- "no spread: every reaction time is the same"
  }
  used <- NULL
  if (whole_reason == "") {
    model_data$relation <- factor(model_data$relation,
                                  levels = intersect(relations_at[["40"]], model_data$relation))
    model_data$frames <- factor(model_data$face_frames,
                                levels = intersect(frame_levels, model_data$face_frames))
    model_data$face <- factor(model_data$face, levels = c("without", "with"))
    factors <- c(if (nlevels(model_data$relation) > 1) "relation",
                 if (nlevels(model_data$frames) > 1) "frames", "face")
    fixed <- paste("rt ~", paste(factors, collapse = " * "))
    within <- if (nlevels(model_data$frames) > 1) "face * frames" else "face"
    used <- fit_chain(model, fixed, model_data, within)
    if (is.null(used)) whole_reason <- "no model of the chain could be fitted"
  }
  if (whole_reason != "") {
    add_row(model = model, kind = "term", name = "all terms", face_ms = "40",
            participants = participants_total, trials = nrow(fast), reason = whole_reason)
    for (c in cells) {
      add_row(model = model, kind = "contrast", name = "priming", face_ms = "40",
              relation = c$relation, face_frames = c$frames, participants = c$counts$participants,
              trials = c$counts$trials, reason = whole_reason)
    }
    for (relation in relations_at[["40"]]) {
      add_row(model = model, kind = "test", name = "frames", face_ms = "40", relation = relation,
              reason = whole_reason)
    }
    return(invisible(NULL))
  }
  write_terms(model, used, n_model, nrow(model_data))
  emm <- emmeans::emmeans(used$fit, as.formula(paste("~", paste(factors, collapse = " * "))),
                          lmer.df = "satterthwaite")
  grid <- emm@grid
  if (is.null(grid$relation)) grid$relation <- levels(model_data$relation)[1]
  if (is.null(grid$frames)) grid$frames <- levels(model_data$frames)[1]
  for (c in cells) {
    cell <- cell_of("40", c$relation, c$frames)
    if (c$reason != "") {
      add_row(model = model, kind = "contrast", name = "priming", face_ms = "40",
              relation = c$relation, face_frames = c$frames, fit = used$name,
              random_effects = used$random, participants = c$counts$participants,
              trials = c$counts$trials, reason = c$reason)
      next
    }
    where <- grid$relation == c$relation & grid$frames == c$frames
    add_contrast(model, "contrast", "priming", contrast_lines(emm, list(priming_weights(grid,
                                                                                       where)))[1, ],
                 used, cell, c$counts$participants, c$counts$trials)
  }
  # Whether the face-frame level changes the priming effect within a relation.
  for (relation in relations_at[["40"]]) {
    present <- intersect(paste(relation, frame_levels), usable)
    if (length(present) < 2) {
      add_row(model = model, kind = "test", name = "frames", face_ms = "40", relation = relation,
              fit = used$name, random_effects = used$random,
              reason = "not estimable: fewer than two face-frame levels have two participants")
      next
    }
    key_of <- paste(grid$relation, grid$frames)
    weights <- lapply(present[-1], function(k) {
      priming_weights(grid, key_of == present[1]) - priming_weights(grid, key_of == k)
    })
    names(weights) <- present[-1]
    n <- max(vapply(present, function(k) cells[[k]]$counts$participants, numeric(1)))
    t <- sum(vapply(present, function(k) cells[[k]]$counts$trials, numeric(1)))
    add_joint(model, "frames", joint_test(emm, weights), used, cell_of("40", relation), n, t)
  }
  holm(model, "contrast", "priming", "40")
  invisible(NULL)
}

# ---------------------------------------------------------------------------
# Bayes factors for the 40 ms faces, over the participants' own priming
# effects (mean without the face minus mean with it).

bayes_40ms <- function(data) {
  model <- "bayes_40ms"
  names_rows <- c(list(list(name = "relation", relation = NA)),
                  lapply(relations_at[["40"]], function(r) list(name = "priming", relation = r)))
  if (!requireNamespace("BayesFactor", quietly = TRUE)) {
    for (r in names_rows) {
      add_row(model = model, kind = "bayes_factor", name = r$name, face_ms = "40",
              relation = r$relation, unit = "BF10",
              reason = "the R package BayesFactor is not installed")
    }
    return(invisible(NULL))
  }
  fast <- data[data$face_ms == "40", ]
  effects <- do.call(rbind, lapply(split(fast, fast$participant), function(p) {
    without <- p$rt[p$face == "without"]
    with <- p$rt[p$face == "with"]
    if (length(without) == 0 || length(with) == 0) return(NULL)
    data.frame(participant = p$participant[1], relation = p$relation[1],
               effect = mean(without) - mean(with), stringsAsFactors = FALSE)
  }))
  if (is.null(effects)) effects <- data.frame(participant = character(0), relation = character(0),
                                              effect = numeric(0))
  no_spread <- function(x) length(x) >= 2 && sd(x) <= 1e-9 * max(1, abs(mean(x)))
  set.seed(20260101)
  # Whether the priming effect differs between the relations.
  groups <- table(effects$relation)
  present <- names(groups)[groups >= 2]
  relation_data <- effects[effects$relation %in% present, ]
  reason <- ""
  if (length(present) < 2) {
    reason <- "not estimable: fewer than two relations have two participants"
  } else if (no_spread(relation_data$effect)) {
    reason <- "no spread: every participant has the same value"
  }
  bf <- NA
  if (reason == "") {
    relation_data$relation <- factor(relation_data$relation)
    bf <- tryCatch(
      BayesFactor::extractBF(BayesFactor::anovaBF(effect ~ relation, data = relation_data,
                                                  progress = FALSE))$bf,
      error = function(e) {
        reason <<- paste("not estimable:", conditionMessage(e))
        NA
      })
  }
  add_row(model = model, kind = "bayes_factor", name = "relation", face_ms = "40", unit = "BF10",
          estimate = bf, participants = nrow(relation_data), reason = if (reason == "") NA else
            reason)
  # Whether there is a priming effect at all, per relation.
  for (relation in relations_at[["40"]]) {
    x <- effects$effect[effects$relation == relation]
    reason <- ""
    if (length(x) == 0) {
      reason <- "no participant has trials both with and without the face"
    } else if (length(x) == 1) {
      reason <- "one participant"
    } else if (no_spread(x)) {
      reason <- "no spread: every participant has the same value"
    }
    bf <- NA
    if (reason == "") {
      bf <- tryCatch(BayesFactor::extractBF(BayesFactor::ttestBF(x, mu = 0))$bf,
                     error = function(e) {
                       reason <<- paste("not estimable:", conditionMessage(e))
                       NA
                     })
    }
    add_row(model = model, kind = "bayes_factor", name = "priming", face_ms = "40",
            relation = relation, unit = "BF10", estimate = bf, participants = length(x),
            reason = if (reason == "") NA else reason)
  }
  invisible(NULL)
}

# ---------------------------------------------------------------------------

# RFC 4180, UTF-8, CR LF, as the export writes: a field is quoted only when
# it holds a comma, a quote or a line break; an empty cell is a figure not
# given.
write_csv <- function(table, path) {
  field <- function(x) {
    x <- ifelse(is.na(x), "", as.character(x))
    quote <- grepl("[\",\r\n]", x)
    x[quote] <- paste0("\"", gsub("\"", "\"\"", x[quote]), "\"")
    x
  }
  lines <- c(paste(field(names(table)), collapse = ","),
             do.call(paste, c(lapply(table, field), sep = ",")))
  connection <- tryCatch(file(path, open = "wb"), error = function(e) NULL,
                         warning = function(w) NULL)
  if (is.null(connection)) return(FALSE)
  on.exit(close(connection))
  writeBin(charToRaw(enc2utf8(paste0(paste(lines, collapse = "\r\n"), "\r\n"))), connection)
  TRUE
}

main <- function() {
  started <- proc.time()[["elapsed"]]
  options <- parse_arguments(commandArgs(trailingOnly = TRUE))
  for (package in c("lme4", "lmerTest", "emmeans")) {
    if (!requireNamespace(package, quietly = TRUE)) {
      fail("the R package ", package, " is not installed (Debian: apt-get install r-cran-",
           tolower(package), ")")
    }
  }
  suppressPackageStartupMessages(library(lmerTest))
  options(contrasts = c("contr.sum", "contr.poly"))
  emmeans::emm_options(lmerTest.limit = Inf, pbkrtest.limit = 0)

  trials <- read_export(options$trials, trial_columns, "trials.csv")
  runs_path <- options$runs
  runs_note <- NA
  if (is.null(runs_path)) {
    beside <- file.path(dirname(options$trials), "runs.csv")
    if (file.exists(beside)) {
      runs_path <- beside
    } else {
      runs_note <- paste("no runs.csv beside trials.csv: records with problems are known only by",
                         "a damaged block, and an interrupted run that completed its twelve",
                         "blocks cannot be told (give --runs runs.csv)")
    }
  }
  runs <- if (is.null(runs_path)) NULL else read_export(runs_path, run_columns, "runs.csv")

  # export --all-copies adds "copy"; only the record the copy rule counts enters.
  copies_set_aside <- 0
  if ("copy" %in% names(trials)) {
    copies_set_aside <- length(unique(paste(trials$file, trials$run)[trials$copy != "counted"]))
    trials <- trials[trials$copy == "counted", ]
  }
  if (!is.null(runs) && "copy" %in% names(runs)) runs <- runs[runs$copy == "counted", ]
  trials$participant <- paste(trials$file, trials$run, sep = "\r")
  rules <- list(min_accuracy = options$min_accuracy, keep_incomplete = options$keep_incomplete)
  verdicts <- if (nrow(trials) > 0) run_verdicts(trials, runs, rules) else
    data.frame(participant = character(0), enters = logical(0), problems = logical(0),
               interrupted = logical(0), incomplete = logical(0), low_accuracy = logical(0))

  entering <- verdicts$participant[verdicts$enters]
  kept <- trials[trials$participant %in% entering & trials$family == "left-right" &
                   trials$block_status %in% c("complete", "partial") & trials$first_rt != "" &
                   trials$correct == "1", ]
  kept$rt <- as.numeric(kept$first_rt)
  too_fast <- sum(kept$rt < options$rt_min)
  too_slow <- sum(kept$rt > options$rt_max)
  kept <- kept[kept$rt >= options$rt_min & kept$rt <= options$rt_max, ]

  # The blocks' relation (that of their trials with a face), face duration and
  # face-frame level.
  block_key <- paste(kept$participant, kept$block_position)
  relation <- trial_relation(kept$masked_face, kept$prompt)
  faced <- relation != ""
  all_rows <- trials[trials$participant %in% entering, ]
  all_relation <- trial_relation(all_rows$masked_face, all_rows$prompt)
  all_key <- paste(all_rows$participant, all_rows$block_position)
  block_relation <- tapply(all_relation[all_relation != ""], all_key[all_relation != ""],
                           function(r) r[1])
  data <- data.frame(participant = kept$participant, rt = kept$rt,
                     face_ms = kept$face_duration, face_frames = kept$faces_shown,
                     relation = unname(block_relation[block_key]),
                     face = ifelse(faced, "with", "without"),
                     block = as.numeric(kept$block_position), stringsAsFactors = FALSE)
  data <- data[!is.na(data$relation) & data$face_ms %in% c("80", "40"), ]
  practice_count <- 0
  if (options$no_practice) {
    practice <- data$block %in% practice_positions
    practice_dropped <<- data[practice, ]
    practice_count <- sum(practice)
    data <- data[!practice, ]
  }

  count <- function(name, value, unit) {
    add_row(model = "exclusions", kind = "exclusion", name = name, estimate = value, unit = unit)
  }
  count("runs in trials.csv", nrow(verdicts), "runs")
  count("copies set aside", copies_set_aside, "runs")
  count("runs left out: the record has problems", sum(verdicts$problems), "runs")
  if (!options$keep_incomplete) {
    count("runs left out: interrupted", sum(verdicts$interrupted), "runs")
    count("runs left out: a block not completed", sum(verdicts$incomplete & !verdicts$interrupted),
          "runs")
  }
  count(paste0("runs left out: Left-right accuracy below ", options$min_accuracy, " %"),
        sum(verdicts$low_accuracy), "runs")
  count("runs left out", sum(!verdicts$enters), "runs")
  count("runs analysed", length(entering), "runs")
  count(paste("correct Left-right first reaction times under", options$rt_min, "ms"), too_fast,
        "trials")
  count(paste("correct Left-right first reaction times over", options$rt_max, "ms"), too_slow,
        "trials")
  if (options$no_practice) {
    count("trials left out: practice blocks (--no-practice)", practice_count, "trials")
  }
  count("trials analysed", nrow(data), "trials")
  if (!is.na(runs_note)) {
    add_row(model = "exclusions", kind = "note", name = "runs.csv", reason = runs_note)
  }

  participants <- length(unique(data$participant))
  relation_by_duration(data, participants)
  frames_40ms(data, participants)
  bayes_40ms(data)

  table <- do.call(rbind, lapply(rows, function(r) as.data.frame(r, stringsAsFactors = FALSE)))
  # Each figure of a cell names the blocks its trials come from.
  for (k in which(table$kind %in% c("mean", "contrast", "test", "bayes_factor") &
                  !is.na(table$face_ms))) {
    where <- data$face_ms == table$face_ms[k]
    if (!is.na(table$relation[k])) where <- where & data$relation == table$relation[k]
    if (!is.na(table$face_frames[k])) where <- where & data$face_frames == table$face_frames[k]
    table$blocks[k] <- blocks_text(data$block[where])
  }
  for (column in c("estimate", "se", "ci_low", "ci_high", "statistic", "df", "df_num")) {
    table[[column]] <- signif(as.numeric(table[[column]]), 7)
  }
  for (column in c("p", "p_adjusted")) table[[column]] <- signif(as.numeric(table[[column]]), 4)
  if (!write_csv(table, options$models)) fail(options$models, ": cannot be written")

  cat(sprintf("%d runs, %d analysed, %d trials\n", nrow(verdicts), length(entering), nrow(data)))
  for (model in c("relation_by_duration", "frames_40ms")) {
    figures <- table[table$model == model & table$kind != "fit", ]
    cat(sprintf("%s: %s\n", model,
                if (!is.na(figures$fit[1])) paste(figures$fit[1], figures$random_effects[1])
                else figures$reason[1]))
  }
  shown <- table[table$kind == "contrast" & table$name == "priming" &
                   table$model == "relation_by_duration", ]
  for (k in seq_len(nrow(shown))) {
    r <- shown[k, ]
    cat(sprintf("  priming %s ms %-8s %s\n", r$face_ms, r$relation,
                if (is.na(r$estimate)) r$reason else
                  sprintf("%7.1f ms [%.1f, %.1f], p = %.3g", r$estimate, r$ci_low, r$ci_high, r$p)))
  }
  cat(sprintf("%s written in %.1f s\n", options$models, proc.time()[["elapsed"]] - started))
}

main()
